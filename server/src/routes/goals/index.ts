import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { Goal, GoalPage } from '@tidewren/protocol/src/tasks.js';
import { invalid } from '../../lib/errors.js';
import { Id, IdParams, IntText, Nullable } from '../../lib/schema.js';
import { clampInt, text } from '../../lib/validate.js';
import { requireWriter } from '../../services/access.js';
import { createGoal, deleteGoal, GOAL_BODY_MAX, GOAL_STATUSES, GOAL_TITLE_MAX, goalOf, listGoals, updateGoal, type GoalPatch } from '../../services/goals.js';
import { publishUpdated } from '../../services/tasks.js';

const ListQuery = Type.Object({
  cursor: Type.Optional(Type.String({ maxLength: 400 })),
  limit: Type.Optional(IntText),
});

const Status = Type.Union(GOAL_STATUSES.map((s) => Type.Literal(s)));

const CreateBody = Type.Object({
  title: Type.String(),
  bodyMd: Type.Optional(Nullable(Type.String())),
  kind: Type.Optional(Type.Union([Type.Literal('goal'), Type.Literal('project')])),
  status: Type.Optional(Status),
  parentGoalId: Type.Optional(Nullable(Id)),
});

const PatchBody = Type.Object({
  title: Type.Optional(Type.String()),
  bodyMd: Type.Optional(Nullable(Type.String())),
  status: Type.Optional(Status),
  parentGoalId: Type.Optional(Nullable(Id)),
});

function bodyOf(v: string | null | undefined): string | null | undefined {
  if (v === undefined || v === null) return v;
  if (v.length > GOAL_BODY_MAX) return invalid('bodyMd');
  return v.trim() || null;
}

/**
 * Goals and projects: the list in pages (with each goal's task counts), new
 * ones, changes (resuming a parked goal is one) and deletion. Guests read only.
 */
const goals: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member, schema: { querystring: ListQuery } }, async (req): Promise<GoalPage> => {
    return listGoals(app, req.member.workspaceId, req.query.cursor, clampInt(req.query.limit, 1, 200, 100));
  });

  app.post('', { config: member, schema: { body: CreateBody } }, async (req, reply): Promise<{ goal: Goal }> => {
    const who = req.member;
    requireWriter(who);
    const b = req.body;
    const goal = createGoal(app, who.member, {
      title: text(b.title, 'title', { max: GOAL_TITLE_MAX }),
      bodyMd: bodyOf(b.bodyMd) ?? null,
      kind: b.kind ?? 'goal',
      status: b.status ?? 'open',
      parentGoalId: b.parentGoalId ?? null,
    });
    reply.status(201);
    return { goal };
  });

  app.patch('/:id', { config: member, schema: { params: IdParams, body: PatchBody } }, async (req): Promise<{ goal: Goal }> => {
    const who = req.member;
    const row = goalOf(app.db, who, req.params.id);
    requireWriter(who);
    const b = req.body;
    const patch: GoalPatch = {};
    if (b.title !== undefined) patch.title = text(b.title, 'title', { max: GOAL_TITLE_MAX });
    if (b.bodyMd !== undefined) patch.bodyMd = bodyOf(b.bodyMd)!;
    if (b.status !== undefined) patch.status = b.status;
    if (b.parentGoalId !== undefined) patch.parentGoalId = b.parentGoalId;
    if (Object.keys(patch).length === 0) return invalid('body');
    return { goal: updateGoal(app, row, patch) };
  });

  app.delete('/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const row = goalOf(app.db, who, req.params.id);
    requireWriter(who);
    const { tasks } = deleteGoal(app, who, row);
    publishUpdated(app, row.workspace_id, tasks);
    return reply.status(204).send();
  });
};

export default goals;
