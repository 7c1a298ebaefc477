import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { MeAnswer } from '@tidewren/protocol/src/api.js';
import { invalid } from '../../lib/errors.js';
import { text } from '../../lib/validate.js';
import { toUserRecord } from '../../services/accounts.js';
import { setLanguage } from '../../services/profile.js';
import { userWorkspaces } from '../../services/workspaces.js';
import vellicor from './vellicor/index.js';

// Texts are trimmed before they are checked, in code.
const LanguageBody = Type.Object({ language: Type.String() });

/** The languages the page ships, as codes, plus "system". */
export const LANGUAGE = /^(system|[a-z]{2,3}(-[A-Za-z0-9]{2,8}){0,2})$/;

/** The signed-in user: the account with its teams, the page's language, and the account's bot platform under "/me/vellicor". */
const me: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  app.get('', { config: user }, async (req): Promise<MeAnswer> => {
    const p = req.principal;
    const workspaces = userWorkspaces(app, p.user.id);
    const answer: MeAnswer = {
      user: toUserRecord(p.user, app.clock()),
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

  app.post('/language', { config: user, schema: { body: LanguageBody } }, async (req, reply) => {
    const language = text(req.body.language, 'language', { max: 20 });
    if (!LANGUAGE.test(language)) return invalid('language');
    setLanguage(app, req.principal.user.id, language === 'system' ? null : language);
    return reply.status(204).send();
  });

  await app.register(vellicor, { prefix: '/vellicor' });
};

export default me;
