import type { FastifyInstance, FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import type { BlockList, Report, ReportList } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { newId } from '../../lib/ids.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { bodyOf, id, intParam } from '../../lib/validate.js';
import { isWorkspaceAdmin } from '../../services/access.js';
import type { MemberPrincipal, MemberRow } from '../../services/principal.js';
import { loadMessage } from '../../services/serialize.js';
import { member, noContent, params, query } from '../helpers.js';
import { deleteMessage, readableMessage } from '../messages/index.js';

const REASONS = ['spam', 'harassment', 'inappropriate', 'other'] as const;
const NOTE_MAX = 500;

/** In test mode moderation can be switched off; the endpoints then answer 404 as a server without it would. */
function moderated(app: FastifyInstance): void {
  if (!app.controls.moderation) fail(404, 'not_found');
}

function reportInput(body: unknown): { reason: string; note: string } {
  const b = bodyOf(body);
  if (typeof b.reason !== 'string' || !(REASONS as readonly string[]).includes(b.reason)) return fail(400, 'invalid_report');
  const note = b.note === undefined || b.note === null ? '' : typeof b.note === 'string' ? b.note.trim() : invalid('note');
  if ([...note].length > NOTE_MAX) return fail(400, 'invalid_report');
  return { reason: b.reason, note };
}

interface ReportRow {
  id: string;
  reporter_member_id: string;
  target_kind: 'message' | 'member';
  target_id: string;
  target_name: string;
  reason: Report['reason'];
  note: string;
  snapshot_json: string;
  status: 'open' | 'closed';
  resolution: Report['resolution'];
  resolved_at: number | null;
  created_at: number;
  reporter_name: string | null;
}

function storeReport(app: FastifyInstance, who: MemberPrincipal, kind: 'message' | 'member', targetId: string, targetName: string, snapshot: unknown, input: { reason: string; note: string }) {
  app.db
    .prepare(
      `INSERT INTO reports (id, workspace_id, reporter_member_id, target_kind, target_id, target_name, reason, note, snapshot_json, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(newId('r'), who.workspaceId, who.member.id, kind, targetId, targetName, input.reason, input.note, JSON.stringify(snapshot), app.clock());
}

function blocksFor(app: FastifyInstance, req: FastifyRequest, reply: FastifyReply) {
  moderated(app);
  return member(app, req, reply);
}

/** Blocking members, reporting messages and members, and the admins' report queue. */
const moderation: FastifyPluginAsync = async (app) => {
  app.get('/blocks', async (req, reply): Promise<BlockList> => {
    const who = blocksFor(app, req, reply);
    const rows = app.db
      .prepare('SELECT blocked_member_id, created_at FROM blocks WHERE member_id = ? ORDER BY created_at')
      .all(who.member.id) as { blocked_member_id: string; created_at: number }[];
    return { blocks: rows.map((r) => ({ memberId: r.blocked_member_id, createdAt: iso(r.created_at) })) };
  });

  app.post('/blocks', async (req, reply) => {
    const who = blocksFor(app, req, reply);
    const target = id(bodyOf(req.body).memberId, 'memberId');
    if (target === who.member.id) return fail(400, 'cannot_block_self');
    const exists = app.db.prepare('SELECT 1 FROM members WHERE id = ? AND workspace_id = ?').get(target, who.workspaceId);
    if (!exists) return fail(404, 'not_found');
    app.db.prepare('INSERT OR IGNORE INTO blocks (member_id, blocked_member_id, created_at) VALUES (?, ?, ?)').run(who.member.id, target, app.clock());
    return noContent(reply);
  });

  app.delete('/blocks/:memberId', async (req, reply) => {
    const who = blocksFor(app, req, reply);
    const target = id(params(req).memberId, 'memberId');
    app.db.prepare('DELETE FROM blocks WHERE member_id = ? AND blocked_member_id = ?').run(who.member.id, target);
    return noContent(reply);
  });

  app.post('/messages/:id/report', async (req, reply) => {
    moderated(app);
    const { who, msg, conversation } = readableMessage(app, req, reply);
    if (msg.member_id === who.member.id) return fail(400, 'cannot_report_self');
    const input = reportInput(req.body);
    const author = app.db.prepare('SELECT name FROM members WHERE id = ?').pluck().get(msg.member_id) as string | undefined;
    storeReport(app, who, 'message', msg.id, author ?? '', {
      name: author ?? '',
      conversationKind: conversation.kind,
      conversationName: conversation.name,
      text: msg.body_md.slice(0, 2000),
    }, input);
    return noContent(reply);
  });

  app.post('/members/:id/report', async (req, reply) => {
    moderated(app);
    const who = member(app, req, reply);
    const target = id(params(req).id, 'id');
    if (target === who.member.id) return fail(400, 'cannot_report_self');
    const m = app.db
      .prepare('SELECT m.*, u.status_emoji, u.status_text FROM members m LEFT JOIN users u ON u.id = m.user_id WHERE m.id = ? AND m.workspace_id = ?')
      .get(target, who.workspaceId) as (MemberRow & { status_emoji: string | null; status_text: string | null }) | undefined;
    if (!m) return fail(404, 'not_found');
    const input = reportInput(req.body);
    storeReport(app, who, 'member', m.id, m.name, { name: m.name, statusEmoji: m.status_emoji, statusText: m.status_text, avatarUrl: null }, input);
    return noContent(reply);
  });

  app.get('/reports', async (req, reply): Promise<ReportList> => {
    moderated(app);
    const who = member(app, req, reply);
    if (!isWorkspaceAdmin(who)) return fail(403, 'admin_only');
    const q = query(req);
    const status = q.status === 'closed' ? 'closed' : 'open';
    const limit = intParam(q.limit, 'limit', 1, 200, 50);
    const rows = app.db
      .prepare(
        `SELECT r.*, m.name AS reporter_name FROM reports r LEFT JOIN members m ON m.id = r.reporter_member_id
          WHERE r.workspace_id = ? AND r.status = ? ORDER BY r.created_at DESC LIMIT ?`,
      )
      .all(who.workspaceId, status, limit) as ReportRow[];
    return {
      reports: rows.map((r) => ({
        id: r.id,
        reason: r.reason,
        createdAt: iso(r.created_at),
        targetKind: r.target_kind,
        reporter: { name: r.reporter_name ?? '' },
        targetName: r.target_name,
        snapshot: JSON.parse(r.snapshot_json) as Report['snapshot'],
        note: r.note,
        status: r.status,
        resolution: r.resolution,
        resolvedAt: isoOrNull(r.resolved_at),
      })),
    };
  });

  app.post('/reports/:id/resolve', async (req, reply) => {
    moderated(app);
    const who = member(app, req, reply);
    if (!isWorkspaceAdmin(who)) return fail(403, 'admin_only');
    const action = bodyOf(req.body).action;
    if (action !== 'dismiss' && action !== 'handled' && action !== 'remove_message') return fail(400, 'invalid_action');
    const r = app.db.prepare('SELECT * FROM reports WHERE id = ? AND workspace_id = ?').get(id(params(req).id, 'id'), who.workspaceId) as
      | ReportRow
      | undefined;
    if (!r) return fail(404, 'not_found');
    if (r.status !== 'open') return fail(409, 'already_resolved');
    if (action === 'remove_message') {
      if (r.target_kind !== 'message') return fail(400, 'invalid_action');
      const msg = loadMessage(app.db, r.target_id);
      if (msg && msg.deleted_at == null) deleteMessage(app, msg);
    }
    app.db
      .prepare("UPDATE reports SET status = 'closed', resolution = ?, resolved_by = ?, resolved_at = ? WHERE id = ?")
      .run(action, who.member.id, app.clock(), r.id);
    return noContent(reply);
  });
};

export default moderation;
