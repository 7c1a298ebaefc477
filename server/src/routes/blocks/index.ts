import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { BlockList } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { Id } from '../../lib/schema.js';
import { iso } from '../../lib/time.js';
import { requireModeration } from '../../services/moderation.js';

const BlockBody = Type.Object({ memberId: Id });
const BlockParams = Type.Object({ memberId: Id });

/**
 * The members the viewer has blocked: the list, blocking and unblocking. With moderation switched off in test
 * mode every route here answers 404, before anything else is looked at.
 */
const blocks: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;
  app.addHook('onRequest', async () => requireModeration(app));

  app.get('', { config: member }, async (req): Promise<BlockList> => {
    const rows = app.db
      .prepare('SELECT blocked_member_id, created_at FROM blocks WHERE member_id = ? ORDER BY created_at')
      .all(req.member.member.id) as { blocked_member_id: string; created_at: number }[];
    return { blocks: rows.map((r) => ({ memberId: r.blocked_member_id, createdAt: iso(r.created_at) })) };
  });

  app.post('', { config: member, schema: { body: BlockBody } }, async (req, reply) => {
    const who = req.member;
    const target = req.body.memberId;
    if (target === who.member.id) return fail(400, 'cannot_block_self');
    const exists = app.db.prepare('SELECT 1 FROM members WHERE id = ? AND workspace_id = ?').get(target, who.workspaceId);
    if (!exists) return fail(404, 'not_found');
    app.db.prepare('INSERT OR IGNORE INTO blocks (member_id, blocked_member_id, created_at) VALUES (?, ?, ?)').run(who.member.id, target, app.clock());
    return reply.status(204).send();
  });

  app.delete('/:memberId', { config: member, schema: { params: BlockParams } }, async (req, reply) => {
    app.db.prepare('DELETE FROM blocks WHERE member_id = ? AND blocked_member_id = ?').run(req.member.member.id, req.params.memberId);
    return reply.status(204).send();
  });
};

export default blocks;
