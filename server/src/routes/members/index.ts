import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import type { MemberDirectory } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { memberDirectory } from '../../services/directory.js';
import { filingOptions, reportNote, storeReport } from '../../services/moderation.js';
import type { MemberRow } from '../../services/principal.js';

/**
 * The workspace's people and agents, by name, and reporting one of them (with moderation switched off in test
 * mode a report answers 404, before anything else is looked at).
 */
const members: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member }, async (req): Promise<MemberDirectory> => {
    return memberDirectory(app.db, req.member.workspaceId, app.clock());
  });

  app.post('/:id/report', filingOptions(app), async (req, reply) => {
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
  });
};

export default members;
