import type { FastifyPluginAsync } from 'fastify';
import type { OrgAnswer } from '@tidewren/protocol/src/api.js';
import type { MemberRow } from '../../services/principal.js';

/** The organisation chart: every member with whom they report to, and whether they are online. */
const org: FastifyPluginAsync = async (app) => {
  app.get('/org', { config: { auth: 'member' } }, async (req): Promise<OrgAnswer> => {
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
};

export default org;
