import type { FastifyInstance } from 'fastify';
import type { MemberJoinedEvent, MemberRemovedEvent } from '@tidewren/protocol/src/account.js';
import type { WorkspaceEntry } from '@tidewren/protocol/src/api.js';
import { fail } from '../lib/errors.js';
import { addMember } from './accounts.js';
import { humanMember } from './profile.js';
import type { MemberRow, UserRow } from './principal.js';

/** The user's own member of a workspace, or 404 when the user is not in it (another team's id shows nothing). */
export function ownMembership(app: FastifyInstance, workspaceId: string, userId: string): MemberRow {
  const m = app.db
    .prepare("SELECT * FROM members WHERE workspace_id = ? AND user_id = ? AND kind = 'user' AND removed_at IS NULL")
    .get(workspaceId, userId) as MemberRow | undefined;
  return m ?? fail(404, 'not_found');
}

export function requireAdmin(m: MemberRow): void {
  if (m.role !== 'admin') fail(403, 'admin_only');
}

/** A person of the workspace named by user id, or 404 `member_not_found`. */
export function memberByUser(app: FastifyInstance, workspaceId: string, userId: string): MemberRow {
  const m = app.db
    .prepare("SELECT * FROM members WHERE workspace_id = ? AND user_id = ? AND kind = 'user' AND removed_at IS NULL")
    .get(workspaceId, userId) as MemberRow | undefined;
  return m ?? fail(404, 'member_not_found');
}

export function adminCount(app: FastifyInstance, workspaceId: string): number {
  return app.db
    .prepare("SELECT COUNT(*) FROM members WHERE workspace_id = ? AND kind = 'user' AND role = 'admin' AND removed_at IS NULL")
    .pluck()
    .get(workspaceId) as number;
}

/**
 * Takes a person out of a workspace: the entry is marked removed (their
 * messages stay), they leave its channels, their open connections are told
 * and closed so that they reconnect without it, and the others are told.
 */
export function removeMember(app: FastifyInstance, workspaceId: string, target: MemberRow): void {
  const now = app.clock();
  const channels = app.db
    .prepare("SELECT cm.conversation_id FROM conversation_members cm JOIN conversations c ON c.id = cm.conversation_id WHERE cm.member_id = ? AND c.kind = 'channel'")
    .pluck()
    .all(target.id) as string[];
  app.db.transaction(() => {
    app.db.prepare('UPDATE members SET removed_at = ?, reports_to = NULL WHERE id = ?').run(now, target.id);
    app.db.prepare('UPDATE members SET reports_to = NULL WHERE reports_to = ?').run(target.id);
    for (const c of channels) app.db.prepare('DELETE FROM conversation_members WHERE conversation_id = ? AND member_id = ?').run(c, target.id);
    app.db.prepare('UPDATE users SET current_workspace_id = NULL WHERE id = ? AND current_workspace_id = ?').run(target.user_id, workspaceId);
  })();
  app.hub.publish({ type: 'membership.revoked', scope: 'workspace', conversationId: null }, { memberIds: [target.id] });
  if (target.user_id) {
    const sessions = app.db.prepare('SELECT token_hash FROM sessions WHERE user_id = ?').pluck().all(target.user_id) as string[];
    // Not 4401: the session is still good, the page reconnects into the team it has left.
    for (const s of sessions) app.hub.closeSession(s, 4000);
  }
  for (const c of channels) app.hub.publish({ type: 'conversation.updated', conversationId: c }, { conversationId: c });
  const event: MemberRemovedEvent = { type: 'member.removed', workspaceId, memberId: target.id };
  app.hub.publish(event, { workspaceId });
}

/**
 * Puts a user into a workspace as a member (an earlier, removed entry comes
 * back), joins them to its open channels and makes it their current team.
 * Answers the member id; a user already in it keeps their entry and role.
 * `claim` runs inside the joining transaction (an invitation being used up).
 */
export function joinWorkspace(app: FastifyInstance, workspaceId: string, user: UserRow, claim?: (memberId: string) => void): string {
  const now = app.clock();
  const existing = app.db.prepare('SELECT * FROM members WHERE workspace_id = ? AND user_id = ?').get(workspaceId, user.id) as MemberRow | undefined;
  if (existing && existing.removed_at === null) {
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(workspaceId, user.id);
    return existing.id;
  }
  let memberId = '';
  const channels = app.db
    .prepare("SELECT id FROM conversations WHERE workspace_id = ? AND kind = 'channel' AND archived = 0 ORDER BY created_at, id")
    .pluck()
    .all(workspaceId) as string[];
  app.db.transaction(() => {
    if (existing) {
      memberId = existing.id;
      app.db.prepare("UPDATE members SET removed_at = NULL, role = 'member', name = ?, handle = ? WHERE id = ?").run(user.name, user.handle, existing.id);
    } else {
      if (app.db.prepare('SELECT 1 FROM members WHERE workspace_id = ? AND handle = ?').get(workspaceId, user.handle)) fail(409, 'handle_in_use');
      memberId = addMember(app, workspaceId, user, 'member');
    }
    const join = app.db.prepare("INSERT OR IGNORE INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, 'member', ?)");
    for (const c of channels) join.run(c, memberId, now);
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(workspaceId, user.id);
    // The invitation is used up in the same transaction, so a refused claim leaves no member behind.
    claim?.(memberId);
  })();
  for (const c of channels) {
    app.hub.subscribeMember(memberId, c);
    app.hub.publish({ type: 'conversation.updated', conversationId: c }, { conversationId: c });
  }
  const member = humanMember(app, memberId);
  if (member) {
    const event: MemberJoinedEvent = { type: 'member.joined', workspaceId, member };
    app.hub.publish(event, { workspaceId });
  }
  return memberId;
}

/** A workspace the user belongs to, with the user's member in it. */
export type UserWorkspaceRow = Omit<WorkspaceEntry, 'budgetUsdMonth'> & { member_id: string; budget_usd_month: number | null };

/** The workspaces the user belongs to, oldest first. */
export function userWorkspaces(app: FastifyInstance, userId: string): UserWorkspaceRow[] {
  return app.db
    .prepare(
      `SELECT w.id, w.name, w.handle, m.role, m.id AS member_id, w.mission, w.budget_usd_month
         FROM members m JOIN workspaces w ON w.id = m.workspace_id
        WHERE m.user_id = ? AND m.removed_at IS NULL ORDER BY w.created_at, w.id`,
    )
    .all(userId) as UserWorkspaceRow[];
}
