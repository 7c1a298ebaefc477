import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { LinkBotAnswer, LinkedBotPatchAnswer, LinkedBotsAnswer } from '@tidewren/protocol/src/agents.js';
import { fail } from '../../lib/errors.js';
import { Id, Nullable } from '../../lib/schema.js';
import { linkedBot, linkedBots } from '../../services/agents.js';
import { changeLinkedBot, linkBot, unlinkBot } from '../../services/bots.js';

const Listen = Type.Union([Type.Literal('mention'), Type.Literal('thread'), Type.Literal('all')]);
const Budget = Nullable(Type.Number());
const LinkBody = Type.Object({ botWorkspaceId: Id, botId: Id, listen: Listen, budgetUsdMonth: Type.Optional(Budget) });
const PatchBody = Type.Object({ listen: Type.Optional(Listen), budgetUsdMonth: Type.Optional(Budget) }, { additionalProperties: false });
const AgentParams = Type.Object({ agentId: Id });

/** Every malformed field of the bot routes answers the code the bots page translates. */
const invalid = { botWorkspaceId: 'invalid_request', botId: 'invalid_request', listen: 'invalid_request', budgetUsdMonth: 'invalid_request', body: 'invalid_request', agentId: 'not_found' };

/** The team's linked bots (polled by the page): the list, linking, changing and removing. The viewer's bot sources are under "/me/vellicor". */
const vellicorBots: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const config = { auth: 'member', invalidCodes: invalid } as const;

  app.get('', { config }, async (req): Promise<LinkedBotsAnswer> => ({ items: linkedBots(app.db, req.member, app.clock()) }));

  app.post('', { config, schema: { body: LinkBody } }, async (req): Promise<LinkBotAnswer> => {
    const memberId = linkBot(app, req.member, req.body);
    return { agent: linkedBot(app.db, req.member, memberId, app.clock()) };
  });

  app.patch('/:agentId', { config, schema: { params: AgentParams, body: PatchBody } }, async (req): Promise<LinkedBotPatchAnswer> => {
    if (req.body.listen === undefined && req.body.budgetUsdMonth === undefined) return fail(400, 'invalid_request');
    const memberId = changeLinkedBot(app, req.member, req.params.agentId, req.body);
    return { agent: linkedBot(app.db, req.member, memberId, app.clock()) };
  });

  app.delete('/:agentId', { config, schema: { params: AgentParams } }, async (req, reply) => {
    unlinkBot(app, req.member, req.params.agentId);
    return reply.status(204).send();
  });
};

export default vellicorBots;
