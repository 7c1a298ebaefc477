import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AdminDays, AdminOverview, AdminTeamPage, AdminUserPage } from '@tidewren/protocol/src/admin.js';
import { customers, overview, requireOperator, users } from '../../services/admin.js';

const Days = Type.Union([Type.Literal('7'), Type.Literal('30'), Type.Literal('90')]);
const OverviewQuery = Type.Object({ days: Days });
const TableQuery = Type.Object({
  days: Days,
  // Up to 100 characters (code points), as the console's search field allows.
  q: Type.Optional(Type.String({ maxLength: 100 })),
  page: Type.Optional(Type.String({ pattern: '^([1-9][0-9]{0,4})?$' })),
});

const daysOf = (text: '7' | '30' | '90'): AdminDays => Number(text) as AdminDays;
const pageOf = (text: string | undefined): number => (text ? Math.min(10_000, Number(text)) : 1);

/**
 * The operator console's figures: the business overview and the tables of
 * teams and users. Only for the service's operators; for anyone else these
 * paths answer 404 as if they did not exist.
 */
const operatorConsole: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const config = { auth: 'user' } as const;

  // Before the schema: a non-operator learns nothing, not even which queries are wrong.
  app.addHook('preValidation', async (req) => {
    requireOperator(req.principal.user);
  });

  app.get('/overview', { config, schema: { querystring: OverviewQuery } }, async (req): Promise<AdminOverview> => overview(app, daysOf(req.query.days)));

  app.get('/customers', { config, schema: { querystring: TableQuery } }, async (req): Promise<AdminTeamPage> =>
    customers(app, daysOf(req.query.days), (req.query.q ?? '').trim(), pageOf(req.query.page)),
  );

  app.get('/users', { config, schema: { querystring: TableQuery } }, async (req): Promise<AdminUserPage> =>
    users(app, daysOf(req.query.days), (req.query.q ?? '').trim(), pageOf(req.query.page)),
  );
};

export default operatorConsole;
