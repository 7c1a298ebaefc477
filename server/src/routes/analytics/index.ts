import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AnalyticsAnswer } from '@tidewren/protocol/src/agents.js';
import { analytics } from '../../services/analytics.js';

const Query = Type.Object({ days: Type.Optional(Type.Union([Type.Literal('7'), Type.Literal('30'), Type.Literal('90')])) });

/** What the workspace's agents did over 7, 30 or 90 days (30 by default). */
const analyticsRoutes: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  app.get('', { config: { auth: 'member' }, schema: { querystring: Query } }, async (req): Promise<AnalyticsAnswer> =>
    analytics(app.db, req.member.workspaceId, Number(req.query.days ?? '30'), app.clock()),
  );
};

export default analyticsRoutes;
