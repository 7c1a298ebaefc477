import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { BlockList, Report, ReportList } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { Id, IdParams, IntText, Nullable } from '../../lib/schema.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { clampInt } from '../../lib/validate.js';
import { isWorkspaceAdmin } from '../../services/access.js';
import { deleteMessage } from '../../services/messages.js';
import { REPORT_REASONS, reportNote, requireModeration, storeReport } from '../../services/moderation.js';
import type { MemberRow } from '../../services/principal.js';
import { loadMessage } from '../../services/serialize.js';

const BlockBody = Type.Object({ memberId: Id });
const BlockParams = Type.Object({ memberId: Id });
const ReportBody = Type.Object({
  reason: Type.Union(REPORT_REASONS.map((r) => Type.Literal(r))),
  note: Type.Optional(Nullable(Type.String())),
});
const ReportsQuery = Type.Object({ status: Type.Optional(Type.String()), limit: Type.Optional(IntText) });
const ResolveBody = Type.Object({ action: Type.Union([Type.Literal('dismiss'), Type.Literal('handled'), Type.Literal('remove_message')]) });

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

/**
 * Blocking members, reporting members, and the admins' report queue (a
 * message is reported on the message routes). With moderation switched off in
 * test mode every route here answers 404, before anything else is looked at.
 */
const moderation: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;
  app.addHook('onRequest', async () => requireModeration(app));

  app.get('/blocks', { config: member }, async (req): Promise<BlockList> => {
    const rows = app.db
      .prepare('SELECT blocked_member_id, created_at FROM blocks WHERE member_id = ? ORDER BY created_at')
      .all(req.member.member.id) as { blocked_member_id: string; created_at: number }[];
    return { blocks: rows.map((r) => ({ memberId: r.blocked_member_id, createdAt: iso(r.created_at) })) };
  });

  app.post('/blocks', { config: member, schema: { body: BlockBody } }, async (req, reply) => {
    const who = req.member;
    const target = req.body.memberId;
    if (target === who.member.id) return fail(400, 'cannot_block_self');
    const exists = app.db.prepare('SELECT 1 FROM members WHERE id = ? AND workspace_id = ?').get(target, who.workspaceId);
    if (!exists) return fail(404, 'not_found');
    app.db.prepare('INSERT OR IGNORE INTO blocks (member_id, blocked_member_id, created_at) VALUES (?, ?, ?)').run(who.member.id, target, app.clock());
    return reply.status(204).send();
  });

  app.delete('/blocks/:memberId', { config: member, schema: { params: BlockParams } }, async (req, reply) => {
    app.db.prepare('DELETE FROM blocks WHERE member_id = ? AND blocked_member_id = ?').run(req.member.member.id, req.params.memberId);
    return reply.status(204).send();
  });

  app.post(
    '/members/:id/report',
    { config: { ...member, invalidCodes: { reason: 'invalid_report' } }, schema: { params: IdParams, body: ReportBody } },
    async (req, reply) => {
      const who = req.member;
      const target = req.params.id;
      if (target === who.member.id) return fail(400, 'cannot_report_self');
      const m = app.db
        .prepare('SELECT m.*, u.status_emoji, u.status_text FROM members m LEFT JOIN users u ON u.id = m.user_id WHERE m.id = ? AND m.workspace_id = ?')
        .get(target, who.workspaceId) as (MemberRow & { status_emoji: string | null; status_text: string | null }) | undefined;
      if (!m) return fail(404, 'not_found');
      const note = reportNote(req.body.note);
      storeReport(app, who, 'member', m.id, m.name, { name: m.name, statusEmoji: m.status_emoji, statusText: m.status_text, avatarUrl: null }, {
        reason: req.body.reason,
        note,
      });
      return reply.status(204).send();
    },
  );

  app.get('/reports', { config: member, schema: { querystring: ReportsQuery } }, async (req): Promise<ReportList> => {
    const who = req.member;
    if (!isWorkspaceAdmin(who)) return fail(403, 'admin_only');
    const status = req.query.status === 'closed' ? 'closed' : 'open';
    const limit = clampInt(req.query.limit, 1, 200, 50);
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

  app.post(
    '/reports/:id/resolve',
    { config: { ...member, invalidCodes: { action: 'invalid_action' } }, schema: { params: IdParams, body: ResolveBody } },
    async (req, reply) => {
      const who = req.member;
      if (!isWorkspaceAdmin(who)) return fail(403, 'admin_only');
      const action = req.body.action;
      const r = app.db.prepare('SELECT * FROM reports WHERE id = ? AND workspace_id = ?').get(req.params.id, who.workspaceId) as ReportRow | undefined;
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
      return reply.status(204).send();
    },
  );
};

export default moderation;
