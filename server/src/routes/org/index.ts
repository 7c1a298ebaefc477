import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { OrgAnswer } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { Id, Nullable } from '../../lib/schema.js';
import { isWorkspaceAdmin } from '../../services/access.js';
import type { MemberRow } from '../../services/principal.js';

const AssignBody = Type.Object({ memberId: Id, reportsTo: Nullable(Id) });

/**
 * The organisation chart: every member with whom they report to, and whether
 * they are online; admins set a member's manager. Agents read these lines, so
 * the server keeps them a tree: a manager may not be the member or anyone
 * below the member.
 */
const org: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('', { config: { auth: 'member' } }, async (req): Promise<OrgAnswer> => {
    const rows = app.db
      .prepare('SELECT * FROM members WHERE workspace_id = ? AND removed_at IS NULL ORDER BY created_at, id')
      .all(req.member.workspaceId) as MemberRow[];
    return {
      nodes: rows.map((m) => ({
        memberId: m.id,
        name: m.name,
        handle: m.handle,
        avatarColor: m.avatar_color,
        kind: m.kind,
        status: m.kind === 'agent' ? (m.agent_status ?? 'active') : app.hub.isOnline(m.id) ? 'online' : 'offline',
        title: m.title,
        reportsTo: m.reports_to,
      })),
    };
  });

  app.post('/assign', { config: { auth: 'member' }, schema: { body: AssignBody } }, async (req, reply) => {
    const who = req.member;
    const { memberId, reportsTo } = req.body;
    const find = app.db.prepare('SELECT id, reports_to FROM members WHERE id = ? AND workspace_id = ? AND removed_at IS NULL');
    const target = find.get(memberId, who.workspaceId) as Pick<MemberRow, 'id' | 'reports_to'> | undefined;
    if (!target) return fail(404, 'not_found');
    if (reportsTo !== null && !find.get(reportsTo, who.workspaceId)) return fail(404, 'not_found');
    if (!isWorkspaceAdmin(who)) return fail(403, 'not_admin');
    if (reportsTo !== null) {
      // Walk up from the new manager; meeting the member means it would report to itself or its own report.
      const up = app.db.prepare('SELECT reports_to FROM members WHERE id = ? AND workspace_id = ?').pluck();
      const seen = new Set<string>();
      for (let at: string | null = reportsTo; at !== null && !seen.has(at); at = (up.get(at, who.workspaceId) as string | null | undefined) ?? null) {
        if (at === memberId) return fail(400, 'validation', { detail: 'reportsTo' });
        seen.add(at);
      }
    }
    app.db.prepare('UPDATE members SET reports_to = ? WHERE id = ?').run(reportsTo, memberId);
    return reply.status(204).send();
  });
};

export default org;
