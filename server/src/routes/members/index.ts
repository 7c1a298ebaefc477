import type { FastifyPluginAsync } from 'fastify';
import type { MemberDirectory } from '@tidewren/protocol/src/api.js';
import { activeStatusOf, avatarUrlOf } from '../../services/accounts.js';
import type { MemberRow } from '../../services/principal.js';

type DirectoryRow = MemberRow & {
  email: string | null;
  avatar_key: string | null;
  status_emoji: string | null;
  status_text: string | null;
  status_expires_at: number | null;
};

/** The workspace's people and agents, by name. */
const members: FastifyPluginAsync = async (app) => {
  app.get('/members', { config: { auth: 'member' } }, async (req): Promise<MemberDirectory> => {
    const rows = app.db
      .prepare(
        `SELECT m.*, u.email AS email, u.avatar_key, u.status_emoji, u.status_text, u.status_expires_at
           FROM members m LEFT JOIN users u ON u.id = m.user_id
          WHERE m.workspace_id = ? AND m.removed_at IS NULL ORDER BY m.name COLLATE NOCASE, m.id`,
      )
      .all(req.member.workspaceId) as DirectoryRow[];
    const now = app.clock();
    const out: MemberDirectory = { humans: [], agents: [] };
    for (const m of rows) {
      if (m.kind === 'agent') {
        out.agents.push({
          memberId: m.id,
          agentId: m.agent_id ?? m.id,
          kind: 'agent',
          name: m.name,
          handle: m.handle,
          title: m.title,
          brief: m.brief,
          status: m.agent_status ?? 'active',
          avatarColor: m.avatar_color,
        });
      } else {
        out.humans.push({
          memberId: m.id,
          id: m.user_id ?? '',
          kind: 'user',
          name: m.name,
          handle: m.handle,
          email: m.email ?? '',
          role: m.role,
          title: m.title,
          avatarColor: m.avatar_color,
          avatarUrl: avatarUrlOf(m.avatar_key),
          // An expired status reads as none, as it does on the account's own record.
          ...activeStatusOf(m, now),
        });
      }
    }
    return out;
  });
};

export default members;
