import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { CHAIN_PAUSE_MAX, type AgentDetail, type AgentRunsPage, type AgentsAnswer } from '@tidewren/protocol/src/agents.js';
import { fail } from '../../lib/errors.js';
import { IdParams, IntText, Nullable } from '../../lib/schema.js';
import { clampInt, optionalText } from '../../lib/validate.js';
import { agentConfig, agentIdOf, findAgent, linkedBotOf, runsPage, workspaceAgents } from '../../services/agents.js';
import type { MemberPrincipal, MemberRow } from '../../services/principal.js';

const RUNS_FIRST_PAGE = 50;
const BRIEF_MAX = 2000;

const RunsQuery = Type.Object({ cursor: Type.Optional(Type.String({ maxLength: 100 })), limit: Type.Optional(IntText) });
const PatchBody = Type.Object(
  {
    config: Type.Optional(
      Type.Object(
        {
          dmPolicy: Type.Optional(Type.Union([Type.Literal('owner'), Type.Literal('team')])),
          chainPauseAt: Type.Optional(Type.Integer({ minimum: 0, maximum: CHAIN_PAUSE_MAX })),
        },
        { additionalProperties: false },
      ),
    ),
    brief: Type.Optional(Nullable(Type.String())),
  },
  { additionalProperties: false },
);

/** Who may change an agent: a linked bot's owner; a team agent of no one, the admins. Never guests. */
function requireAgentEditor(app: { db: import('better-sqlite3').Database }, who: MemberPrincipal, agent: MemberRow): void {
  if (who.member.role === 'guest') fail(403, 'forbidden');
  const link = linkedBotOf(app.db, agent.id);
  if (link) {
    if (link.owner_user_id !== who.user.id) fail(403, 'not_agent_owner');
  } else if (who.member.role !== 'admin') {
    fail(403, 'not_admin');
  }
}

/** The workspace's agents, one agent's page (profile, channels, recent runs) and its policy. */
const agents: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member }, async (req): Promise<AgentsAnswer> => ({
    agents: workspaceAgents(app.db, req.member.workspaceId).map((a) => ({
      id: agentIdOf(a),
      memberId: a.id,
      name: a.name,
      handle: a.handle,
      avatarColor: a.avatar_color,
      status: a.agent_status ?? 'active',
      title: a.title,
      linked: linkedBotOf(app.db, a.id) !== null,
    })),
  }));

  const detail = (a: MemberRow): AgentDetail => {
    const channels = app.db
      .prepare(
        `SELECT c.id, c.name FROM conversation_members cm JOIN conversations c ON c.id = cm.conversation_id
          WHERE cm.member_id = ? AND c.kind = 'channel' AND c.archived = 0 ORDER BY c.name COLLATE NOCASE, c.id`,
      )
      .all(a.id) as { id: string; name: string }[];
    const runs = runsPage(app.db, a.id, null, RUNS_FIRST_PAGE);
    return {
      agent: {
        id: agentIdOf(a),
        memberId: a.id,
        name: a.name,
        handle: a.handle,
        status: a.agent_status ?? 'active',
        avatarColor: a.avatar_color,
        brief: a.brief,
        configJson: agentConfig(a),
      },
      channels,
      recentRuns: runs.runs,
      recentRunsNextCursor: runs.nextCursor,
    };
  };

  app.get('/:id', { config: member, schema: { params: IdParams } }, async (req): Promise<AgentDetail> => detail(findAgent(app.db, req.member, req.params.id)));

  app.get('/:id/runs', { config: member, schema: { params: IdParams, querystring: RunsQuery } }, async (req): Promise<AgentRunsPage> => {
    const a = findAgent(app.db, req.member, req.params.id);
    return runsPage(app.db, a.id, req.query.cursor || null, clampInt(req.query.limit, 1, 100, 50));
  });

  app.patch('/:id', { config: member, schema: { params: IdParams, body: PatchBody } }, async (req): Promise<AgentDetail> => {
    const a = findAgent(app.db, req.member, req.params.id);
    requireAgentEditor(app, req.member, a);
    const { config, brief } = req.body;
    if (brief === undefined && (!config || Object.keys(config).length === 0)) return fail(400, 'validation', { detail: 'config' });
    const nextBrief = brief === undefined ? a.brief : optionalText(brief, 'brief', BRIEF_MAX) || null;
    const nextConfig = { ...agentConfig(a), ...(config ?? {}) };
    app.db.prepare('UPDATE members SET agent_config_json = ?, brief = ? WHERE id = ?').run(JSON.stringify(nextConfig), nextBrief, a.id);
    return detail(findAgent(app.db, req.member, req.params.id));
  });
};

export default agents;
