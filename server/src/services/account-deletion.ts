import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { AccountDeletionBlock, MemberRemovedEvent } from '@tidewren/protocol/src/account.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { chargesPaidPlan } from './billing.js';

/**
 * What deleting an account does, decided before anything changes:
 * - a team where the user is the only person left goes with the account
 *   (conversations, tasks, files: everything keyed on the workspace);
 * - in every other team the user's messages are erased, their reactions and
 *   files removed, and their member entry anonymised and marked removed;
 * - it is refused (409 with the teams) while the user is the last admin of a
 *   team that other people still use, while a team that would go with the
 *   account still pays for a plan (it is cancelled first, so nobody is charged
 *   for a team that no longer exists), while the user's linked bots still work
 *   in a team, or while the user's bot computers still hold bots. Areas that
 *   add such obligations (billing, for one) register a check here.
 */
export interface DeletionPlan {
  userId: string;
  /** Teams that go with the account. */
  removeWorkspaces: { id: string; name: string }[];
  /** Teams the user leaves: the member to anonymise in each. */
  leaveMemberships: { workspaceId: string; memberId: string; name: string }[];
}

export type DeletionCheck = (db: Database.Database, plan: DeletionPlan) => { code: AccountDeletionBlock; workspaces: { id: string; name: string }[] } | null;

const checks: DeletionCheck[] = [];

/** Adds a reason that can hold an account deletion back (for example an active subscription). */
export function registerDeletionCheck(check: DeletionCheck): void {
  if (!checks.includes(check)) checks.push(check);
}

const ORDER: AccountDeletionBlock[] = ['admin_required', 'billing_active', 'agents_present', 'bots_present'];

function tableExists(db: Database.Database, name: string): boolean {
  return !!db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").get(name);
}

export function planDeletion(db: Database.Database, userId: string): DeletionPlan {
  const rows = db
    .prepare(
      `SELECT m.id AS member_id, m.role, w.id AS workspace_id, w.name,
              (SELECT COUNT(*) FROM members o WHERE o.workspace_id = w.id AND o.kind = 'user' AND o.removed_at IS NULL AND o.id <> m.id) AS others,
              (SELECT COUNT(*) FROM members o WHERE o.workspace_id = w.id AND o.kind = 'user' AND o.removed_at IS NULL AND o.id <> m.id AND o.role = 'admin') AS other_admins
         FROM members m JOIN workspaces w ON w.id = m.workspace_id
        WHERE m.user_id = ? AND m.kind = 'user' AND m.removed_at IS NULL
        ORDER BY w.created_at, w.id`,
    )
    .all(userId) as { member_id: string; role: string; workspace_id: string; name: string; others: number; other_admins: number }[];
  const plan: DeletionPlan = { userId, removeWorkspaces: [], leaveMemberships: [] };
  for (const r of rows) {
    if (r.others === 0) plan.removeWorkspaces.push({ id: r.workspace_id, name: r.name });
    else plan.leaveMemberships.push({ workspaceId: r.workspace_id, memberId: r.member_id, name: r.name });
  }
  // Teams the user was removed from earlier keep their entry too: it is erased the same way.
  const former = db
    .prepare(
      `SELECT m.id AS member_id, w.id AS workspace_id, w.name FROM members m JOIN workspaces w ON w.id = m.workspace_id
        WHERE m.user_id = ? AND m.kind = 'user' AND m.removed_at IS NOT NULL`,
    )
    .all(userId) as { member_id: string; workspace_id: string; name: string }[];
  for (const r of former) plan.leaveMemberships.push({ workspaceId: r.workspace_id, memberId: r.member_id, name: r.name });
  return plan;
}

/** The first reason, in the page's order, that holds the deletion back, with its teams. */
export function deletionBlock(db: Database.Database, plan: DeletionPlan, now: number): { code: AccountDeletionBlock; workspaces: { id: string; name: string }[] } | null {
  const found = new Map<AccountDeletionBlock, { id: string; name: string }[]>();
  const lastAdmin = db
    .prepare(
      `SELECT w.id, w.name FROM members m JOIN workspaces w ON w.id = m.workspace_id
        WHERE m.user_id = ? AND m.kind = 'user' AND m.removed_at IS NULL AND m.role = 'admin'
          AND EXISTS (SELECT 1 FROM members o WHERE o.workspace_id = w.id AND o.kind = 'user' AND o.removed_at IS NULL AND o.id <> m.id)
          AND NOT EXISTS (SELECT 1 FROM members o WHERE o.workspace_id = w.id AND o.kind = 'user' AND o.removed_at IS NULL AND o.id <> m.id AND o.role = 'admin')
        ORDER BY w.created_at, w.id`,
    )
    .all(plan.userId) as { id: string; name: string }[];
  if (lastAdmin.length) found.set('admin_required', lastAdmin);
  const paying = plan.removeWorkspaces.filter((w) => chargesPaidPlan(db, w.id, now));
  if (paying.length) found.set('billing_active', paying);
  if (tableExists(db, 'linked_bots')) {
    const agents = db
      .prepare(
        `SELECT DISTINCT w.id, w.name FROM linked_bots lb JOIN workspaces w ON w.id = lb.workspace_id
          JOIN members a ON a.id = lb.agent_member_id
          WHERE lb.owner_user_id = ? AND lb.unlinked_at IS NULL AND a.removed_at IS NULL ORDER BY w.name, w.id`,
      )
      .all(plan.userId) as { id: string; name: string }[];
    if (agents.length) found.set('agents_present', agents);
  }
  if (tableExists(db, 'bot_computers') && tableExists(db, 'bot_computer_bots')) {
    // Bot computers belong to the person, not to a team: they are named themselves.
    const computers = db
      .prepare(
        `SELECT c.id, c.name FROM bot_computers c
          WHERE c.owner_user_id = ? AND EXISTS (SELECT 1 FROM bot_computer_bots b WHERE b.computer_id = c.id AND b.deleted_at IS NULL)
          ORDER BY c.created_at, c.id`,
      )
      .all(plan.userId) as { id: string; name: string }[];
    if (computers.length) found.set('bots_present', computers);
  }
  for (const check of checks) {
    const r = check(db, plan);
    if (r && r.workspaces.length && !found.has(r.code)) found.set(r.code, r.workspaces);
  }
  for (const code of ORDER) {
    const workspaces = found.get(code);
    if (workspaces) return { code, workspaces };
  }
  return null;
}

/**
 * Carries the plan out in one transaction, then ends the user's sessions and
 * tells the teams they left. Throws 409 when something holds it back.
 */
export function deleteAccount(app: FastifyInstance, userId: string): void {
  const db = app.db;
  const plan = planDeletion(db, userId);
  const now = app.clock();
  const block = deletionBlock(db, plan, now);
  if (block) fail(409, block.code, { workspaces: block.workspaces });
  const erased: { conversationId: string; messageId: string }[] = [];
  const leftChannels: string[] = [];
  const sessions = db.prepare('SELECT token_hash FROM sessions WHERE user_id = ?').pluck().all(userId) as string[];

  db.transaction(() => {
    for (const w of plan.removeWorkspaces) {
      const memberIds = db.prepare('SELECT id FROM members WHERE workspace_id = ?').pluck().all(w.id) as string[];
      const forMember = [
        'DELETE FROM notifications WHERE member_id = ?',
        'DELETE FROM blocks WHERE member_id = ? OR blocked_member_id = ?',
      ];
      for (const id of memberIds) {
        db.prepare(forMember[0]!).run(id);
        db.prepare(forMember[1]!).run(id, id);
      }
      db.prepare('DELETE FROM reports WHERE workspace_id = ?').run(w.id);
      db.prepare('DELETE FROM agent_runs WHERE workspace_id = ?').run(w.id);
      db.prepare('DELETE FROM invite_links WHERE workspace_id = ?').run(w.id);
      db.prepare('UPDATE users SET current_workspace_id = NULL WHERE current_workspace_id = ?').run(w.id);
      // Members, conversations, messages, uploads, e-mail invitations and the work screens' tables follow by cascade.
      db.prepare('DELETE FROM workspaces WHERE id = ?').run(w.id);
    }
    for (const l of plan.leaveMemberships) {
      const mine = db
        .prepare('SELECT id, conversation_id FROM messages WHERE member_id = ? AND deleted_at IS NULL')
        .all(l.memberId) as { id: string; conversation_id: string }[];
      const erase = db.prepare("UPDATE messages SET body_md = '', attachments_json = '[]', deleted_at = ?, pinned_at = NULL, pinned_by = NULL WHERE id = ?");
      for (const m of mine) {
        erase.run(now, m.id);
        db.prepare('DELETE FROM message_mentions WHERE message_id = ?').run(m.id);
        db.prepare('DELETE FROM message_files WHERE message_id = ?').run(m.id);
        erased.push({ conversationId: m.conversation_id, messageId: m.id });
      }
      db.prepare('DELETE FROM reactions WHERE member_id = ?').run(l.memberId);
      const keys = db.prepare('SELECT key FROM uploads WHERE member_id = ? AND deleted_at IS NULL').pluck().all(l.memberId) as string[];
      for (const key of keys) {
        db.prepare('DELETE FROM blobs WHERE key = ?').run(key);
        db.prepare('UPDATE uploads SET deleted_at = ? WHERE key = ?').run(now, key);
      }
      db.prepare('DELETE FROM notifications WHERE member_id = ?').run(l.memberId);
      db.prepare('DELETE FROM blocks WHERE member_id = ? OR blocked_member_id = ?').run(l.memberId, l.memberId);
      db.prepare('UPDATE members SET reports_to = NULL WHERE reports_to = ?').run(l.memberId);
      const channels = db
        .prepare("SELECT cm.conversation_id FROM conversation_members cm JOIN conversations c ON c.id = cm.conversation_id WHERE cm.member_id = ? AND c.kind = 'channel'")
        .pluck()
        .all(l.memberId) as string[];
      for (const c of channels) db.prepare('DELETE FROM conversation_members WHERE conversation_id = ? AND member_id = ?').run(c, l.memberId);
      leftChannels.push(...channels);
      // The entry stays so that old conversations keep an author, but it names nobody.
      db.prepare(
        "UPDATE members SET user_id = NULL, name = 'Deleted user', handle = ?, title = NULL, brief = NULL, role = 'member', reports_to = NULL, removed_at = COALESCE(removed_at, ?) WHERE id = ?",
      ).run(newId('deleted', 10), now, l.memberId);
    }
    db.prepare('DELETE FROM sessions WHERE user_id = ?').run(userId);
    db.prepare('DELETE FROM users WHERE id = ?').run(userId);
  })();

  for (const s of sessions) {
    app.hub.closeSession(s);
    app.fileTokens.revokeSession(s);
  }
  for (const e of erased) app.hub.publish({ type: 'message.deleted', conversationId: e.conversationId, messageId: e.messageId }, { conversationId: e.conversationId });
  for (const c of new Set(leftChannels)) app.hub.publish({ type: 'conversation.updated', conversationId: c }, { conversationId: c });
  for (const l of plan.leaveMemberships) {
    const event: MemberRemovedEvent = { type: 'member.removed', workspaceId: l.workspaceId, memberId: l.memberId };
    app.hub.publish(event, { workspaceId: l.workspaceId });
  }
}
