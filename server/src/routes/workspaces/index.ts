import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { CreatedId } from '@tidewren/protocol/src/api.js';
import { MISSION_MAX, TEAM_NAME_MAX, type WorkspaceMembersAnswer, type WorkspaceUpdatedEvent } from '@tidewren/protocol/src/account.js';
import { fail, invalid } from '../../lib/errors.js';
import { Id, IdParams, Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import { text } from '../../lib/validate.js';
import { createWorkspace } from '../../services/accounts.js';
import { publishMemberChanged } from '../../services/profile.js';
import { adminCount, memberByUser, ownMembership, removeMember, requireAdmin } from '../../services/workspaces.js';

// The name is trimmed before it is checked, in code.
const WorkspaceBody = Type.Object({ name: Type.String() });
const SettingsBody = Type.Object({
  mission: Type.Optional(Nullable(Type.String())),
  budgetUsdMonth: Type.Optional(Nullable(Type.Number({ minimum: 0, maximum: 1_000_000_000 }))),
});
const MemberParams = Type.Object({ id: Id, userId: Id });
const RoleBody = Type.Object({ role: Type.Union([Type.Literal('admin'), Type.Literal('member')]) });

const CreatedIdSchema = Type.Object({ id: Type.String() });
type _createdId = Assert<Exactly<typeof CreatedIdSchema, CreatedId>>;
const MembersSchema = Type.Object({
  members: Type.Array(
    Type.Object({ userId: Type.String(), memberId: Type.String(), role: Type.Union([Type.Literal('admin'), Type.Literal('member'), Type.Literal('guest')]) }),
  ),
});
type _members = Assert<Exactly<typeof MembersSchema, WorkspaceMembersAnswer>>;

/**
 * Teams: creating one, switching to one, its settings (mission, monthly
 * agent budget) and its people's roles. Ids are of any team the user is in,
 * not only the current one; another team's id answers 404.
 */
const workspaces: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  app.post('', { config: user, schema: { body: WorkspaceBody, response: { 200: CreatedIdSchema } } }, async (req): Promise<CreatedId> => {
    const p = req.principal;
    const name = text(req.body.name, 'name', { max: TEAM_NAME_MAX });
    const workspaceId = createWorkspace(app, p.user, name, { general: true });
    return { id: workspaceId };
  });

  app.post('/:id/switch', { config: user, schema: { params: IdParams } }, async (req, reply) => {
    const p = req.principal;
    const wsId = req.params.id;
    const ok = app.db.prepare('SELECT 1 FROM members WHERE workspace_id = ? AND user_id = ? AND removed_at IS NULL').get(wsId, p.user.id);
    if (!ok) return fail(404, 'not_found');
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(wsId, p.user.id);
    // Open channels still carry the old workspace's member; the page reconnects after "me" changes.
    return reply.status(204).send();
  });

  app.patch('/:id', { config: user, schema: { params: IdParams, body: SettingsBody } }, async (req, reply) => {
    const wsId = req.params.id;
    const b = req.body;
    requireAdmin(ownMembership(app, wsId, req.principal.user.id));
    if (b.mission === undefined && b.budgetUsdMonth === undefined) return invalid('body');
    let mission: string | null | undefined;
    if (b.mission !== undefined) {
      mission = b.mission === null ? null : b.mission.trim() || null;
      if (mission !== null && mission.length > MISSION_MAX) return invalid('mission');
    }
    app.db.transaction(() => {
      if (mission !== undefined) app.db.prepare('UPDATE workspaces SET mission = ? WHERE id = ?').run(mission, wsId);
      if (b.budgetUsdMonth !== undefined) app.db.prepare('UPDATE workspaces SET budget_usd_month = ? WHERE id = ?').run(b.budgetUsdMonth, wsId);
    })();
    const row = app.db.prepare('SELECT mission, budget_usd_month FROM workspaces WHERE id = ?').get(wsId) as { mission: string | null; budget_usd_month: number | null };
    const event: WorkspaceUpdatedEvent = { type: 'workspace.updated', workspaceId: wsId, mission: row.mission, budgetUsdMonth: row.budget_usd_month };
    app.hub.publish(event, { workspaceId: wsId });
    return reply.status(204).send();
  });

  app.get('/:id/members', { config: user, schema: { params: IdParams, response: { 200: MembersSchema } } }, async (req): Promise<WorkspaceMembersAnswer> => {
    const wsId = req.params.id;
    ownMembership(app, wsId, req.principal.user.id);
    const rows = app.db
      .prepare(
        "SELECT user_id AS userId, id AS memberId, role FROM members WHERE workspace_id = ? AND kind = 'user' AND removed_at IS NULL AND user_id IS NOT NULL ORDER BY name COLLATE NOCASE, id",
      )
      .all(wsId) as WorkspaceMembersAnswer['members'];
    return { members: rows };
  });

  app.patch('/:id/members/:userId', { config: user, schema: { params: MemberParams, body: RoleBody } }, async (req, reply) => {
    const { id: wsId, userId } = req.params;
    requireAdmin(ownMembership(app, wsId, req.principal.user.id));
    const target = memberByUser(app, wsId, userId);
    const role = req.body.role;
    if (target.role === role) return reply.status(204).send();
    // A team always keeps one admin: the last one cannot step down.
    if (target.role === 'admin' && adminCount(app, wsId) <= 1) return fail(409, 'last_admin');
    app.db.prepare('UPDATE members SET role = ? WHERE id = ?').run(role, target.id);
    publishMemberChanged(app, wsId, target.id);
    return reply.status(204).send();
  });

  app.delete('/:id/members/:userId', { config: user, schema: { params: MemberParams } }, async (req, reply) => {
    const { id: wsId, userId } = req.params;
    const me = ownMembership(app, wsId, req.principal.user.id);
    requireAdmin(me);
    const target = memberByUser(app, wsId, userId);
    // Admins remove others; nobody removes themselves from here.
    if (target.id === me.id) return fail(403, 'cannot_remove_self');
    if (target.role === 'admin' && adminCount(app, wsId) <= 1) return fail(409, 'last_admin');
    removeMember(app, wsId, target);
    return reply.status(204).send();
  });
};

export default workspaces;
