import type { FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type {
  DevicePollAnswer,
  DeviceStartAnswer,
  FileTokenAnswer,
  ProviderStartAnswer,
  RegistrationOpen,
  SignupAnswer,
  TicketAnswer,
} from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { hashPassword, verifyPassword } from '../../lib/ids.js';
import { publicOrigin } from '../../lib/origin.js';
import type { Assert, Exactly } from '../../lib/schema.js';
import { EMAIL_PATTERN, text } from '../../lib/validate.js';
import {
  createUser,
  createWorkspace,
  HANDLE,
  issueCode,
  redeemCode,
  replacePassword,
  sendMail,
  sendVerification,
  sessionKindOf,
  startSession,
  verifyEmail,
} from '../../services/accounts.js';
import { FailureLimiter } from '../../services/failure-limiter.js';
import { DEVICE_INTERVAL_SEC, DEVICE_LIFETIME_SEC, PROVIDER_LIFETIME_SEC } from '../../services/login-flows.js';
import { authConfig } from '../../services/auth-config.js';
import { findPrincipal, SESSION_COOKIE, type UserRow } from '../../services/principal.js';

const RESET_LIFETIME_MS = 3600 * 1000;
const FAIL_LIMIT = 10;
const FAIL_WINDOW_MS = 10 * 60 * 1000;

/** An e-mail address trimmed and in lower case. */
function email(v: string): string {
  const e = text(v, 'email', { max: 254 }).toLowerCase();
  if (!EMAIL_PATTERN.test(e)) invalid('email');
  return e;
}

/** A new password: 8 to 200 characters, taken as typed. */
function password(v: string): string {
  return text(v, 'password', { min: 8, max: 200, trim: false });
}

// Texts are trimmed and measured in code; the schemas check that they are texts.
const Session = Type.Optional(Type.Unknown());
const LoginBody = Type.Object({ email: Type.String(), password: Type.String(), session: Session });
const RegisterBody = Type.Object({ email: Type.String(), password: Type.String(), name: Type.String(), handle: Type.String(), session: Session });
const SignupBody = Type.Object({ ...RegisterBody.properties, workspaceName: Type.String() });
// Codes that are not texts simply match nothing.
const TokenBody = Type.Object({ token: Type.Optional(Type.Unknown()) });
const ResetBody = Type.Object({ password: Type.String(), token: Type.Optional(Type.Unknown()) });
const EmailBody = Type.Object({ email: Type.String() });
const DeviceStartBody = Type.Object({ provider: Type.Optional(Type.Unknown()) });
const DevicePollBody = Type.Object({ deviceCode: Type.String(), session: Session });
const ProviderFinishBody = Type.Object({
  id: Type.Optional(Type.Unknown()),
  ticket: Type.Optional(Type.Unknown()),
  proof: Type.Optional(Type.Unknown()),
  session: Session,
});

const RegistrationOpenSchema = Type.Object({ open: Type.Boolean() });
type _registrationOpen = Assert<Exactly<typeof RegistrationOpenSchema, RegistrationOpen>>;
const TicketSchema = Type.Object({ ticket: Type.String() });
type _ticket = Assert<Exactly<typeof TicketSchema, TicketAnswer>>;
const FileTokenSchema = Type.Object({ token: Type.String(), expiresInSec: Type.Number() });
type _fileToken = Assert<Exactly<typeof FileTokenSchema, FileTokenAnswer>>;

/** Accounts and sessions: sign-in, sign-up, password reset, the device and provider flows, tickets and file tokens. */
const signIn: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const anyone = { auth: 'none' } as const;
  const user = { auth: 'user' } as const;

  app.get('/config', { config: anyone }, async () => (app.controls.authConfig === null ? fail(404, 'not_found') : authConfig(app)));

  app.get('/registration-open', { config: anyone, schema: { response: { 200: RegistrationOpenSchema } } }, async (): Promise<RegistrationOpen> => ({
    open: app.controls.registrationOpen,
  }));

  // Failed sign-ins per address within a window; past the limit the address must wait.
  const failures = new FailureLimiter(FAIL_LIMIT, FAIL_WINDOW_MS, app.settings.failureMemory);

  app.post('/login', { config: anyone, schema: { body: LoginBody } }, async (req, reply) => {
    const b = req.body;
    const e = email(b.email);
    const pw = text(b.password, 'password', { max: 200, trim: false });
    const now = app.clock();
    if (failures.locked(e, now)) return fail(429, 'rate_limited');
    const user = app.db.prepare('SELECT * FROM users WHERE email = ?').get(e) as UserRow | undefined;
    // Same answer, after the same work, for an unknown address and a wrong password; never 401, which would
    // sign the page out.
    const ok = await verifyPassword(pw, user?.password_hash ?? null);
    if (!user || !ok) {
      failures.failed(e, now);
      return fail(400, 'invalid_credentials');
    }
    failures.succeeded(e);
    return startSession(app, req, reply, user, sessionKindOf(b.session));
  });

  const signup = async (
    b: { email: string; password: string; name: string; handle: string; workspaceName?: string; session?: unknown },
    withWorkspace: boolean,
    req: FastifyRequest,
    reply: FastifyReply,
  ): Promise<SignupAnswer> => {
    if (!app.controls.registrationOpen) fail(403, 'registration_closed');
    const e = email(b.email);
    const pw = password(b.password);
    const name = text(b.name, 'name', { max: 80 });
    const handle = text(b.handle, 'handle', { max: 32 }).toLowerCase();
    if (!HANDLE.test(handle)) fail(400, 'invalid_handle');
    const workspaceName = withWorkspace ? text(b.workspaceName ?? '', 'workspaceName', { max: 80 }) : null;
    const user = await createUser(app, { email: e, name, handle, password: pw, verified: false });
    if (workspaceName) createWorkspace(app, user, workspaceName, { general: true });
    sendVerification(app, user);
    return { ...startSession(app, req, reply, user, sessionKindOf(b.session)), emailVerificationRequired: true };
  };

  // Sign-up makes a new team; registering makes an account without one (it joins by invitation).
  app.post('/signup', { config: anyone, schema: { body: SignupBody } }, async (req, reply) => signup(req.body, true, req, reply));
  app.post('/register', { config: anyone, schema: { body: RegisterBody } }, async (req, reply) => signup(req.body, false, req, reply));

  app.post('/verify-email', { config: anyone, schema: { body: TokenBody } }, async (req, reply) => {
    const b = req.body;
    if (!verifyEmail(app, String(b.token ?? ''))) return fail(400, 'invalid_token');
    return reply.status(204).send();
  });

  app.post('/resend-verification', { config: user }, async (req, reply) => {
    const p = req.principal;
    if (!p.user.email_verified) sendVerification(app, p.user);
    return reply.status(204).send();
  });

  app.post('/request-reset', { config: anyone, schema: { body: EmailBody } }, async (req, reply) => {
    const e = email(req.body.email);
    const user = app.db.prepare('SELECT * FROM users WHERE email = ?').get(e) as UserRow | undefined;
    // The answer is the same whether the address is known or not.
    if (user) {
      const code = issueCode(app, 'reset_password', user, RESET_LIFETIME_MS);
      sendMail(app, user.email, 'Reset your password', 'Open this link to choose a new password.', `${publicOrigin(app)}/reset-password?token=${code}`);
    }
    return reply.status(204).send();
  });

  app.post('/reset-password', { config: anyone, schema: { body: ResetBody } }, async (req, reply) => {
    const b = req.body;
    const pw = password(b.password);
    const userId = redeemCode(app, 'reset_password', String(b.token ?? ''));
    if (!userId) return fail(400, 'invalid_token');
    // A new password ends every open session of the account.
    replacePassword(app, userId, await hashPassword(pw));
    return reply.status(204).send();
  });

  // Signing out works with any session or none, and always clears the cookie.
  app.post('/logout', { config: anyone }, async (req, reply) => {
    const p = findPrincipal(app.db, req, app.clock());
    if (p && p !== 'invalid') {
      app.db.prepare('DELETE FROM sessions WHERE token_hash = ?').run(p.sessionHash);
      app.hub.closeSession(p.sessionHash);
      app.fileTokens.revokeSession(p.sessionHash);
    }
    reply.clearCookie(SESSION_COOKIE, { path: '/' });
    return reply.status(204).send();
  });

  app.post('/ws-ticket', { config: user, schema: { response: { 200: TicketSchema } } }, async (req): Promise<TicketAnswer> => ({
    ticket: app.tickets.mint(req.principal),
  }));

  app.post('/file-token', { config: user, schema: { response: { 200: FileTokenSchema } } }, async (req): Promise<FileTokenAnswer> => ({
    token: app.fileTokens.mint(req.principal),
    expiresInSec: app.settings.fileTokenLifetimeSec,
  }));

  // Device sign-in: the page shows the approval code and polls; the user
  // approves on the server's own page ("/activate").
  app.post('/device/start', { config: anyone, schema: { body: DeviceStartBody } }, async (req): Promise<DeviceStartAnswer> => {
    const b = req.body;
    const provider = b.provider === 'google' || b.provider === 'github' ? b.provider : null;
    const { deviceCode, flow } = app.loginFlows.startDevice(provider);
    return {
      deviceCode,
      userCode: flow.userCode,
      verifyUrl: `${publicOrigin(app)}/activate?code=${flow.userCode}`,
      expiresInSec: DEVICE_LIFETIME_SEC,
      intervalSec: DEVICE_INTERVAL_SEC,
    };
  });

  app.post('/device/poll', { config: anyone, schema: { body: DevicePollBody } }, async (req, reply): Promise<DevicePollAnswer> => {
    const b = req.body;
    if (b.deviceCode.length > 200) return invalid('deviceCode');
    const flow = app.loginFlows.byDeviceCode(b.deviceCode);
    if (flow === 'expired') return { status: 'expired' };
    if (!flow) return { status: 'not_found' };
    if (flow.status === 'denied') {
      app.loginFlows.finishDevice(flow);
      return { status: 'denied' };
    }
    if (flow.status !== 'approved' || !flow.userId) return { status: 'pending' };
    const user = app.db.prepare('SELECT * FROM users WHERE id = ?').get(flow.userId) as UserRow | undefined;
    app.loginFlows.finishDevice(flow);
    if (!user) return { status: 'not_found' };
    const session = startSession(app, req, reply, user, sessionKindOf(b.session));
    return { status: 'approved', sessionToken: session.sessionToken, workspaceId: session.workspaceId };
  });

  // The shell's provider flow: the stand-in provider page asks for an e-mail
  // and hands back "tidewren://login/<id>/<proof>".
  for (const provider of ['google', 'github'] as const) {
    app.post(`/${provider}/start`, { config: anyone }, async (req): Promise<ProviderStartAnswer> => {
      const { flow, ticket } = app.loginFlows.startProvider(provider);
      return {
        id: flow.id,
        url: `${publicOrigin(app)}/auth/provider/${provider}?id=${encodeURIComponent(flow.id)}`,
        ticket,
        expiresInSec: PROVIDER_LIFETIME_SEC,
      };
    });

    app.post(`/${provider}/finish`, { config: anyone, schema: { body: ProviderFinishBody } }, async (req, reply) => {
      const b = req.body;
      const [id, ticket, proof] = [b.id, b.ticket, b.proof].map((v) => (typeof v === 'string' && v.length <= 200 ? v : ''));
      const userId = app.loginFlows.finishProvider(id!, ticket!, proof!);
      if (userId === 'expired') return fail(400, 'login_expired');
      if (!userId) return fail(400, `${provider}_failed`);
      const user = app.db.prepare('SELECT * FROM users WHERE id = ?').get(userId) as UserRow;
      const kind = b.session === 'cookie' ? 'cookie' : 'token';
      return startSession(app, req, reply, user, kind);
    });
  }

  // Browser provider sign-in: a page navigation to the stand-in provider page,
  // which sets the cookie session and comes back to the page.
  for (const provider of ['google', 'apple', 'github'] as const) {
    app.get(`/${provider}/start`, { config: anyone }, async (req, reply) => {
      const ret = (req.query as Record<string, unknown>).return;
      const next = typeof ret === 'string' ? ret : '';
      return reply.redirect(`/auth/provider/${provider}?flow=web&return=${encodeURIComponent(next)}`, 302);
    });
  }
};

export default signIn;
