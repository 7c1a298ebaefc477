import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { BotWorkspace, ResizeAnswer, WalletBalance, WorkspaceOptions, WorkspaceQuote } from '@tidewren/protocol/src/billing.js';
import { fail } from '../../../lib/errors.js';
import { Id } from '../../../lib/schema.js';
import { isReadOnly } from '../../../services/billing.js';
import {
  addBot,
  createWorkspace,
  deleteBot,
  deleteWorkspace,
  listWorkspaces,
  patchWorkspace,
  quote,
  renameBot,
  resizeWorkspace,
  settleWallet,
  walletBalance,
  WORKSPACE_OPTIONS,
} from '../../../services/bot-workspaces.js';
import type { MemberPrincipal } from '../../../services/principal.js';

const Count = Type.Integer({ minimum: 0, maximum: 1_000_000 });
const SpecFields = { vcpu: Count, memMb: Count, diskGb: Count, slots: Count };
const RunModeSchema = Type.Union([Type.Literal('eco'), Type.Literal('always_on')]);
const SpecBody = Type.Object(SpecFields);
const CreateBody = Type.Object({ ...SpecFields, name: Type.String({ maxLength: 1000 }), runMode: RunModeSchema });
const PatchBody = Type.Union([
  Type.Object({ runMode: RunModeSchema }, { additionalProperties: false }),
  Type.Object({ idleMinutes: Type.Integer({ minimum: 1, maximum: 100_000 }) }, { additionalProperties: false }),
  Type.Object({ name: Type.String({ maxLength: 1000 }) }, { additionalProperties: false }),
]);
const BotBody = Type.Object({ name: Type.String({ maxLength: 1000 }), model: Type.String({ maxLength: 100 }) });
const BotPatchBody = Type.Object({ name: Type.String({ maxLength: 1000 }) });
const WorkspaceParams = Type.Object({ id: Id });
const BotParams = Type.Object({ id: Id, botId: Id });

/** Every malformed part of a request answers the one code the page knows for it. */
const BAD = 'invalid_request';
const invalidCodes = Object.fromEntries(
  ['body', 'query', 'params', 'id', 'botId', 'vcpu', 'memMb', 'diskGb', 'slots', 'runMode', 'idleMinutes', 'model'].map((f) => [f, BAD]),
);
// A name of the wrong shape reads as the name rule.
invalidCodes.name = 'invalid_name';

/**
 * The person's bot workspaces under "/me/vellicor/": their computers, sizes,
 * prices, wallet and the bots inside. They belong to the account, but are
 * managed from a team: guests may not, and nothing changes while that team is
 * read-only.
 */
const botWorkspaces: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const reader = { auth: 'member', invalidCodes } as const;
  const base = '/workspaces';

  app.addHook('preHandler', async (req) => {
    if (!app.settings.botWorkspacesEnabled) fail(404, 'workspace_disabled');
    if (req.member.member.role === 'guest') fail(403, 'forbidden');
  });

  const owner = (req: FastifyRequest) => req.principal.user.id;
  /** Changes are refused while the team they are made from is read-only. */
  const writer = (req: FastifyRequest): string => {
    const who: MemberPrincipal = req.member;
    if (app.settings.billingEnabled && isReadOnly(app.db, who.workspaceId, app.clock())) fail(403, 'team_read_only');
    return who.user.id;
  };
  const changed = (req: FastifyRequest, workspaceId: string) => {
    const memberIds = app.db.prepare('SELECT id FROM members WHERE user_id = ? AND removed_at IS NULL').pluck().all(req.principal.user.id) as string[];
    app.hub.publish({ type: 'bot-workspaces.updated', workspaceId }, { memberIds });
  };

  app.get(base, { config: reader }, async (req): Promise<BotWorkspace[]> => listWorkspaces(app.db, owner(req), app.clock()));

  app.get('/workspace-options', { config: reader }, async (): Promise<WorkspaceOptions> => WORKSPACE_OPTIONS);

  app.get('/balance', { config: reader }, async (req): Promise<WalletBalance> => {
    settleWallet(app.db, owner(req), app.clock());
    return { balanceMicroUsd: walletBalance(app.db, owner(req)) };
  });

  app.post(`${base}/quote`, { config: reader, schema: { body: SpecBody } }, async (req): Promise<WorkspaceQuote> => quote(req.body));

  app.post(base, { config: reader, schema: { body: CreateBody } }, async (req): Promise<BotWorkspace> => {
    const userId = writer(req);
    const now = app.clock();
    const row = createWorkspace(app.db, userId, req.body, now);
    changed(req, row.id);
    return listWorkspaces(app.db, userId, now).find((w) => w.id === row.id)!;
  });

  app.patch(`${base}/:id`, { config: reader, schema: { params: WorkspaceParams, body: PatchBody } }, async (req, reply) => {
    patchWorkspace(app.db, writer(req), req.params.id, req.body, app.clock());
    changed(req, req.params.id);
    return reply.status(204).send();
  });

  app.post(`${base}/:id/resize`, { config: reader, schema: { params: WorkspaceParams, body: SpecBody } }, async (req): Promise<ResizeAnswer> => {
    const answer = resizeWorkspace(app.db, writer(req), req.params.id, req.body, app.clock());
    changed(req, req.params.id);
    return answer;
  });

  app.delete(`${base}/:id`, { config: reader, schema: { params: WorkspaceParams } }, async (req, reply) => {
    deleteWorkspace(app.db, writer(req), req.params.id, app.clock());
    changed(req, req.params.id);
    return reply.status(204).send();
  });

  app.post(`${base}/:id/bots`, { config: reader, schema: { params: WorkspaceParams, body: BotBody } }, async (req) => {
    const bot = addBot(app.db, writer(req), req.params.id, req.body, app.clock());
    changed(req, req.params.id);
    return { id: bot.id, name: bot.name, model: bot.model, mascotVariant: bot.mascot_variant };
  });

  app.patch(`${base}/:id/bots/:botId`, { config: reader, schema: { params: BotParams, body: BotPatchBody } }, async (req, reply) => {
    renameBot(app.db, writer(req), req.params.id, req.params.botId, req.body.name, app.clock());
    changed(req, req.params.id);
    return reply.status(204).send();
  });

  app.delete(`${base}/:id/bots/:botId`, { config: reader, schema: { params: BotParams } }, async (req, reply) => {
    deleteBot(app.db, writer(req), req.params.id, req.params.botId, app.clock());
    changed(req, req.params.id);
    return reply.status(204).send();
  });
};

export default botWorkspaces;
