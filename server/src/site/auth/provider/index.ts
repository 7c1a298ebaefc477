import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { openSession } from '../../../services/principal.js';
import { setSessionCookie } from '../../../services/accounts.js';
import { esc, sameOrigin } from '../../frame.js';
import { finishedPage, form, OPTIONAL_PASSWORD, page, signInLink, userForEmail } from '../../sign-in.js';

// What the page's address and form carry: texts only, each optional (a form sends what its page holds);
// lengths are kept in code, where a text that is too long counts as absent.
const Text = Type.Optional(Type.String());
const ProviderParams = Type.Object({ provider: Type.String() });
const ProviderQuery = Type.Object({ id: Text, flow: Text, return: Text });
const ProviderForm = Type.Object({ email: Text, password: Text, id: Text, flow: Text, return: Text, action: Text });

/**
 * The stand-in sign-in provider's page, "/auth/provider/{google,github,apple}": it asks for an e-mail address
 * (and the password of an account that has one) and answers the app with a sign-in link, or signs the browser in.
 */
const providerPage: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('/:provider', { schema: { params: ProviderParams, querystring: ProviderQuery } }, async (req, reply) => {
    const { provider } = req.params;
    if (!['google', 'github', 'apple'].includes(provider)) return reply.status(404).send({ error: 'not_found' });
    const q = req.query;
    const label = provider === 'google' ? 'Google' : provider === 'github' ? 'GitHub' : 'Apple';
    return page(
      reply,
      `Continue with ${label}`,
      `<p>This local stand-in for ${esc(label)} signs you in with the address you type.</p>
<form method="post" action="/auth/provider/${esc(provider)}"><label>E-mail<input name="email" type="email" required autocomplete="email"></label>${OPTIONAL_PASSWORD}
<input type="hidden" name="id" value="${esc((q.id ?? '').slice(0, 64))}"><input type="hidden" name="flow" value="${esc(q.flow === 'web' ? 'web' : 'shell')}">
<input type="hidden" name="return" value="${esc((q.return ?? '').slice(0, 300))}"><button name="action" value="continue">Continue</button><button name="action" value="cancel">Cancel</button></form>`,
    );
  });

  app.post('/:provider', { schema: { params: ProviderParams, body: ProviderForm } }, async (req, reply) => {
    const { provider } = req.params;
    if (!['google', 'github', 'apple'].includes(provider)) return reply.status(404).send({ error: 'not_found' });
    if (!sameOrigin(req)) return page(reply, 'Not allowed', '<p>This form must be sent from its own page.</p>', 403);
    const f = form(req);
    if (f.flow === 'web') {
      const next = safeNextPath(f.return ?? '');
      const back = (error: string) => reply.redirect(`/login?error=${error}${next ? `&next=${encodeURIComponent(next)}` : ''}`, 303);
      if (f.action === 'cancel') return back(`${provider}_cancelled`);
      const user = await userForEmail(app, f.email ?? '', f.password);
      if (!user) return back(`${provider}_failed`);
      setSessionCookie(req, reply, openSession(app.db, user.id, 'cookie', app.clock()));
      return reply.redirect(next ?? '/', 303);
    }
    const flow = app.loginFlows.provider(f.id ?? '');
    if (!flow || flow.provider !== provider) return page(reply, 'Sign-in expired', '<p class="err">This sign-in has expired. Start again in the app.</p>', 400);
    if (f.action === 'cancel') return page(reply, 'Cancelled', '<p>Sign-in cancelled. You can close this window.</p>');
    const user = await userForEmail(app, f.email ?? '', f.password);
    if (!user) return page(reply, 'Sign-in failed', '<p class="err">Enter a valid e-mail address, and the password of an account that has one.</p>', 400);
    const proof = app.loginFlows.approveProvider(flow, user.id);
    return finishedPage(reply, signInLink(flow.id, proof));
  });
};

/** A page path to return to: one leading "/", never "//" or a backslash. */
export function safeNextPath(p: string): string | null {
  if (!p.startsWith('/') || p.startsWith('//') || p.includes('\\') || p.length > 300 || /[\u0000-\u001f]/.test(p)) return null;
  return p;
}

export default providerPage;
