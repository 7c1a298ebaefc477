import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { verifyPassword } from '../../lib/ids.js';
import { findPrincipal, type UserRow } from '../../services/principal.js';
import { esc, sameOrigin } from '../frame.js';
import { finishedPage, form, OPTIONAL_PASSWORD, page, signInLink, userForEmail } from '../sign-in.js';

// What the page's address and form carry: texts only, each optional (a form sends what its page holds);
// lengths are kept in code, where a text that is too long counts as absent.
const Text = Type.Optional(Type.String());
const ActivateQuery = Type.Object({ code: Text, provider: Text, return: Text });
const ActivateForm = Type.Object({ code: Text, action: Text, email: Text, password: Text, provider: Text, return: Text });

/**
 * Device sign-in approval: the page the app sends its user to with the approval code, signed in already or
 * signing in here (with a password, or through the stand-in provider), to approve or deny.
 */
const activate: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('', { schema: { querystring: ActivateQuery } }, async (req, reply) => {
    const q = req.query;
    const code = (q.code ?? '').slice(0, 32);
    const provider = q.provider === 'google' || q.provider === 'github' ? q.provider : null;
    const ret = q.return === 'tidewren' ? 'tidewren' : '';
    const p = findPrincipal(app.db, req, app.clock());
    const signed = p && p !== 'invalid' ? p.user : null;
    const hidden = `<input type="hidden" name="return" value="${esc(ret)}"><input type="hidden" name="provider" value="${esc(provider ?? '')}">`;
    const credentials = signed
      ? `<p>Signed in as <b>${esc(signed.email)}</b>.</p>`
      : provider
        ? `<label>E-mail of your ${esc(provider === 'google' ? 'Google' : 'GitHub')} account<input name="email" type="email" required autocomplete="email"></label>${OPTIONAL_PASSWORD}`
        : `<label>E-mail<input name="email" type="email" required autocomplete="email"></label><label>Password<input name="password" type="password" required autocomplete="current-password"></label>`;
    return page(
      reply,
      'Approve sign-in',
      `<form method="post" action="/activate"><label>Approval code<input name="code" value="${esc(code)}" required autocapitalize="characters"></label>
${credentials}${hidden}<button name="action" value="approve">Approve</button><button name="action" value="deny">Deny</button></form>`,
    );
  });

  app.post('', { schema: { body: ActivateForm } }, async (req, reply) => {
    if (!sameOrigin(req)) return page(reply, 'Not allowed', '<p>This form must be sent from its own page.</p>', 403);
    const f = form(req);
    const flow = app.loginFlows.byUserCode(f.code ?? '');
    if (!flow) return page(reply, 'Approve sign-in', '<p class="err">That approval code is unknown or expired.</p><p><a href="/activate">Try again</a></p>', 400);
    if (f.action === 'deny') {
      flow.status = 'denied';
      return page(reply, 'Denied', '<p>The sign-in was denied. You can close this window.</p>');
    }
    const p = findPrincipal(app.db, req, app.clock());
    let user: UserRow | null = p && p !== 'invalid' ? p.user : null;
    if (!user) {
      if (f.provider === 'google' || f.provider === 'github') {
        user = await userForEmail(app, f.email ?? '', f.password);
      } else {
        const found = app.db.prepare('SELECT * FROM users WHERE email = ?').get((f.email ?? '').trim().toLowerCase()) as UserRow | undefined;
        // The same work for an unknown address as for a wrong password.
        user = (await verifyPassword(f.password ?? '', found?.password_hash ?? null)) && found ? found : null;
      }
    }
    if (!user) return page(reply, 'Approve sign-in', '<p class="err">Those details did not match an account.</p><p><a href="/activate">Try again</a></p>', 400);
    const proof = app.loginFlows.approveDevice(flow, user.id);
    return finishedPage(reply, f.return === 'tidewren' ? signInLink(flow.userCode, proof) : null);
  });
};

export default activate;
