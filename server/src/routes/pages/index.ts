import type { FastifyInstance, FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { verifyPassword } from '../../lib/ids.js';
import { EMAIL_PATTERN } from '../../lib/validate.js';
import { ownOrigin } from '../../lib/origin.js';
import { createUser, freeHandle, setSessionCookie, verifyEmail } from '../../services/accounts.js';
import { findPrincipal, openSession, type UserRow } from '../../services/principal.js';

/** Text for HTML element content and quoted attribute values. */
export function esc(s: string): string {
  return s.replace(/[&<>"'`]/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(reply: FastifyReply, title: string, body: string, status = 200): FastifyReply {
  return reply
    .status(status)
    .header('content-type', 'text/html; charset=utf-8')
    .header('content-security-policy', "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'")
    .header('x-content-type-options', 'nosniff')
    .header('referrer-policy', 'no-referrer')
    .header('cache-control', 'no-store')
    .send(`<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>${esc(title)}</title><style>
body{font:16px/1.5 system-ui,sans-serif;max-width:30rem;margin:3rem auto;padding:0 1rem;color:#1d2433}
input{display:block;width:100%;padding:.5rem;margin:.25rem 0 1rem;font:inherit;box-sizing:border-box}
button{font:inherit;padding:.5rem 1rem;margin-right:.5rem}code{font-size:1.3rem;letter-spacing:.1em}
.err{color:#b42318}a.link{word-break:break-all}</style></head><body><h1>${esc(title)}</h1>${body}</body></html>`);
}

// What the pages' addresses and forms carry: texts only, each optional (a form sends what its page holds);
// lengths are kept in code, where a text that is too long counts as absent.
const Text = Type.Optional(Type.String());
const ActivateQuery = Type.Object({ code: Text, provider: Text, return: Text });
const ActivateForm = Type.Object({ code: Text, action: Text, email: Text, password: Text, provider: Text, return: Text });
const ProviderParams = Type.Object({ provider: Type.String() });
const ProviderQuery = Type.Object({ id: Text, flow: Text, return: Text });
const ProviderForm = Type.Object({ email: Text, password: Text, id: Text, flow: Text, return: Text, action: Text });
const TokenQuery = Type.Object({ token: Text });

function form(req: FastifyRequest): Record<string, string> {
  const b = req.body as Record<string, unknown> | undefined;
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(b ?? {})) if (typeof v === 'string' && v.length <= 500) out[k] = v;
  return out;
}

/** A form post must come from one of the server's own pages. */
function sameOrigin(req: FastifyRequest): boolean {
  const origin = req.headers.origin;
  if (typeof origin === 'string' && origin !== 'null') return origin === ownOrigin(req);
  const site = req.headers['sec-fetch-site'];
  return site === undefined || site === 'same-origin' || site === 'none';
}

/**
 * The account the stand-in provider signs in. It vouches for the typed
 * address only where no one else holds it: a new address gets a new account,
 * an account the provider made before is the provider's own; an account with a
 * password of its own must also be confirmed with that password, so that the
 * stand-in is no way around it.
 */
async function userForEmail(app: FastifyInstance, emailText: string, password: string | undefined): Promise<UserRow | null> {
  const email = emailText.trim().toLowerCase();
  if (!EMAIL_PATTERN.test(email)) return null;
  const found = app.db.prepare('SELECT * FROM users WHERE email = ?').get(email) as UserRow | undefined;
  if (found) {
    if (found.password_hash && !(await verifyPassword(password ?? '', found.password_hash))) return null;
    return found;
  }
  const name = email.split('@')[0]!;
  return createUser(app, { email, name, handle: freeHandle(app, name), password: null, verified: true });
}

const OPTIONAL_PASSWORD =
  '<label>Password (only when this address already has a Tidewren password)<input name="password" type="password" autocomplete="current-password"></label>';

function signInLink(userCode: string, proof: string): string {
  return `tidewren://login/${userCode}/${proof}`;
}

function finishedPage(reply: FastifyReply, link: string | null): FastifyReply {
  if (!link) return page(reply, 'Approved', '<p>The sign-in is approved. You can close this window and go back to the app.</p>');
  return page(
    reply,
    'Approved',
    `<p>The sign-in is approved. Go back to the app:</p><p><a class="link" href="${esc(link)}">Open Tidewren</a></p>`,
  );
}

/** Pages the server renders itself: device approval, the stand-in sign-in provider, e-mail verification and the local mailbox. */
const pages: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  app.get('/activate', { schema: { querystring: ActivateQuery } }, async (req, reply) => {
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

  app.post('/activate', { schema: { body: ActivateForm } }, async (req, reply) => {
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

  // The stand-in sign-in provider: asks for an e-mail address and vouches for it.
  app.get('/auth/provider/:provider', { schema: { params: ProviderParams, querystring: ProviderQuery } }, async (req, reply) => {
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

  app.post('/auth/provider/:provider', { schema: { params: ProviderParams, body: ProviderForm } }, async (req, reply) => {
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

  app.get('/verify-email', { schema: { querystring: TokenQuery } }, async (req, reply) => {
    const token = req.query.token ?? '';
    if (!verifyEmail(app, token)) return page(reply, 'Verification failed', '<p class="err">This link is invalid or was used already.</p>', 400);
    return page(reply, 'E-mail verified', '<p>Your e-mail address is verified. <a href="/">Continue</a></p>');
  });

  // Mail is never sent: it lands here, on a page of this machine's own server.
  app.get('/mailbox', async (req, reply) => {
    // Only for this machine: the mails hold sign-in secrets.
    if (!/^(127\.|::1$|::ffff:127\.)/.test(req.ip)) return reply.status(404).send({ error: 'not_found' });
    const mails = app.db.prepare('SELECT * FROM outbox_mail ORDER BY id DESC LIMIT 50').all() as {
      to_email: string;
      subject: string;
      body: string;
      link: string | null;
      created_at: number;
    }[];
    const items = mails
      .map(
        (m) =>
          `<li><b>${esc(m.subject)}</b> to ${esc(m.to_email)} <small>${esc(new Date(m.created_at).toISOString())}</small><br>${esc(m.body)}${
            m.link ? `<br><a class="link" href="${esc(m.link)}">${esc(m.link)}</a>` : ''
          }</li>`,
      )
      .join('');
    return page(reply, 'Local mailbox', items ? `<ul>${items}</ul>` : '<p>No mail yet.</p>');
  });
};

/** A page path to return to: one leading "/", never "//" or a backslash. */
export function safeNextPath(p: string): string | null {
  if (!p.startsWith('/') || p.startsWith('//') || p.includes('\\') || p.length > 300 || /[\u0000-\u001f]/.test(p)) return null;
  return p;
}

export default pages;
