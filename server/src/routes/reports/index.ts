import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { Report, ReportList } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { IdParams, IntText } from '../../lib/schema.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { clampInt } from '../../lib/validate.js';
import { isWorkspaceAdmin } from '../../services/access.js';
import { deleteMessage } from '../../services/messages.js';
import { requireModeration } from '../../services/moderation.js';
import { loadMessage } from '../../services/serialize.js';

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
 * The admins' report queue: the reports, and resolving one (a message is reported on the message routes, a
 * member on the member routes). With moderation switched off in test mode every route here answers 404, before
 * anything else is looked at.
 */
const reports: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;
  app.addHook('onRequest', async () => requireModeration(app));

  app.get('', { config: member, schema: { querystring: ReportsQuery } }, async (req): Promise<ReportList> => {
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
    '/:id/resolve',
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

export default reports;
