import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AdminAccess, CreatedId, MeAnswer, WorkspaceEntry } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { IdParams, type Assert, type Exactly } from '../../lib/schema.js';
import { text } from '../../lib/validate.js';
import { createWorkspace, toUserRecord } from '../../services/accounts.js';

// Both are trimmed before they are checked, in code.
const LanguageBody = Type.Object({ language: Type.String() });
const WorkspaceBody = Type.Object({ name: Type.String() });

const CreatedIdSchema = Type.Object({ id: Type.String() });
type _createdId = Assert<Exactly<typeof CreatedIdSchema, CreatedId>>;
const AdminAccessSchema = Type.Object({ allowed: Type.Boolean() });
type _adminAccess = Assert<Exactly<typeof AdminAccessSchema, AdminAccess>>;

/** The languages the page ships, as codes, plus "system". */
export const LANGUAGE = /^(system|[a-z]{2,3}(-[A-Za-z0-9]{2,8}){0,2})$/;

/** The signed-in user, their workspaces, the language choice and workspace switching. */
const me: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  app.get('/me', { config: user }, async (req): Promise<MeAnswer> => {
    const p = req.principal;
    const workspaces = app.db
      .prepare(
        `SELECT w.id, w.name, w.handle, m.role, m.id AS member_id, w.mission, w.budget_usd_month
           FROM members m JOIN workspaces w ON w.id = m.workspace_id
          WHERE m.user_id = ? AND m.removed_at IS NULL ORDER BY w.created_at, w.id`,
      )
      .all(p.user.id) as (Omit<WorkspaceEntry, 'budgetUsdMonth'> & { member_id: string; budget_usd_month: number | null })[];
    const answer: MeAnswer = {
      user: toUserRecord(p.user),
      spectator: false,
      workspaces: workspaces.map((w) => ({
        id: w.id,
        name: w.name,
        handle: w.handle,
        role: w.role,
        mission: w.mission,
        budgetUsdMonth: w.budget_usd_month,
      })),
    };
    const current = workspaces.find((w) => w.id === p.user.current_workspace_id) ?? workspaces[0];
    if (current) {
      answer.workspaceId = current.id;
      answer.memberId = current.member_id;
    }
    return answer;
  });

  app.post('/me/language', { config: user, schema: { body: LanguageBody } }, async (req, reply) => {
    const p = req.principal;
    const language = text(req.body.language, 'language', { max: 20 });
    if (!LANGUAGE.test(language)) return invalid('language');
    app.db.prepare('UPDATE users SET ui_language = ? WHERE id = ?').run(language === 'system' ? null : language, p.user.id);
    return reply.status(204).send();
  });

  app.post('/workspaces', { config: user, schema: { body: WorkspaceBody, response: { 200: CreatedIdSchema } } }, async (req): Promise<CreatedId> => {
    const p = req.principal;
    const name = text(req.body.name, 'name', { max: 80 });
    const workspaceId = createWorkspace(app, p.user, name);
    return { id: workspaceId };
  });

  app.post('/workspaces/:id/switch', { config: user, schema: { params: IdParams } }, async (req, reply) => {
    const p = req.principal;
    const wsId = req.params.id;
    const ok = app.db.prepare('SELECT 1 FROM members WHERE workspace_id = ? AND user_id = ? AND removed_at IS NULL').get(wsId, p.user.id);
    if (!ok) return fail(404, 'not_found');
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(wsId, p.user.id);
    // Open channels still carry the old workspace's member; the page reconnects after "me" changes.
    return reply.status(204).send();
  });

  app.get('/admin/access', { config: user, schema: { response: { 200: AdminAccessSchema } } }, async (req): Promise<AdminAccess> => {
    return { allowed: !!req.principal.user.is_operator };
  });
};

export default me;
