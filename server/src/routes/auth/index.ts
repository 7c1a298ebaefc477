import type { FastifyInstance, FastifyPluginAsync } from 'fastify';
import type { AuthConfig, DevicePollAnswer, DeviceStartAnswer, ProviderStartAnswer, SignupAnswer } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { hashPassword, hashSecret, newSecret, verifyPassword } from '../../lib/ids.js';
import { bodyOf, EMAIL_PATTERN, text } from '../../lib/validate.js';
import { ownOrigin } from '../../lib/origin.js';
import {
  createUser,
  createWorkspace,
  HANDLE,
  issueCode,
  redeemCode,
  sendMail,
  sessionKindOf,
  startSession,
} from '../../services/accounts.js';
import { DEVICE_INTERVAL_SEC, DEVICE_LIFETIME_SEC, PROVIDER_LIFETIME_SEC } from '../../services/login-flows.js';
import { findPrincipal, SESSION_COOKIE, type UserRow } from '../../services/principal.js';
import { member, noContent, signedIn } from '../helpers.js';

const VERIFY_LIFETIME_MS = 7 * 24 * 3600 * 1000;
const RESET_LIFETIME_MS = 3600 * 1000;

export function authConfig(app: FastifyInstance): AuthConfig {
  return {
    mode: 'local',
    localAccount: true,
    vellicorLogin: true,
    googleLogin: true,
    appleWebLogin: true,
    inviteLinks: true,
    memberPolicy: 'moderated',
    ...(app.controls.authConfig ?? {}),
  };
}

function email(v: unknown): string {
  const e = text(v, 'email', { max: 254 }).toLowerCase();
  if (!EMAIL_PATTERN.test(e)) invalid('email');
  return e;
}

function password(v: unknown): string {
  return text(v, 'password', { min: 8, max: 200, trim: false });
}

export function sendVerification(app: FastifyInstance, origin: string, user: UserRow): void {
  const code = issueCode(app, 'verify_email', user.id, VERIFY_LIFETIME_MS);
  const link = `${origin}/verify-email?token=${code}`;
  sendMail(app, user.email, 'Verify your e-mail', `Open this link to verify ${user.email}.`, link);
}

/** Accounts and sessions: sign-in, sign-up, password reset, the device and provider flows, tickets and file tokens. */
const auth: FastifyPluginAsync = async (app) => {
  app.get('/config', async () => (app.controls.authConfig === null ? fail(404, 'not_found') : authConfig(app)));

  app.get('/registration-open', async () => ({ open: app.controls.registrationOpen }));

  // Failed sign-ins per address within a window; past the limit the address must wait.
  const failures = new Map<string, { count: number; since: number }>();
  const FAIL_LIMIT = 10;
  const FAIL_WINDOW_MS = 10 * 60 * 1000;

  app.post('/login', async (req, reply) => {
    const b = bodyOf(req.body);
    const e = email(b.email);
    const pw = text(b.password, 'password', { max: 200, trim: false });
    const now = app.clock();
    const record = failures.get(e);
    if (record && now - record.since > FAIL_WINDOW_MS) failures.delete(e);
    if ((failures.get(e)?.count ?? 0) >= FAIL_LIMIT) return fail(429, 'rate_limited');
    const user = app.db.prepare('SELECT * FROM users WHERE email = ?').get(e) as UserRow | undefined;
    // Same answer for an unknown address and a wrong password; never 401, which would sign the page out.
    const ok = await verifyPassword(pw, user?.password_hash ?? null);
    if (!user || !ok) {
      const f = failures.get(e) ?? { count: 0, since: now };
      f.count += 1;
      failures.set(e, f);
      if (failures.size > 10_000) failures.clear();
      return fail(400, 'invalid_credentials');
    }
    failures.delete(e);
    return startSession(app, req, reply, user, sessionKindOf(b.session));
  });

  const signup = async (
    b: Record<string, unknown>,
    withWorkspace: boolean,
    req: Parameters<typeof startSession>[1],
    reply: Parameters<typeof startSession>[2],
  ): Promise<SignupAnswer> => {
    if (!app.controls.registrationOpen) fail(403, 'registration_closed');
    const e = email(b.email);
    const pw = password(b.password);
    const name = text(b.name, 'name', { max: 80 });
    const handle = text(b.handle, 'handle', { max: 32 }).toLowerCase();
    if (!HANDLE.test(handle)) fail(400, 'invalid_handle');
    const workspaceName = withWorkspace ? text(b.workspaceName, 'workspaceName', { max: 80 }) : null;
    const user = await createUser(app, { email: e, name, handle, password: pw, verified: false });
    if (workspaceName) createWorkspace(app, user, workspaceName);
    const origin = ownOrigin(req) ?? '';
    sendVerification(app, origin, user);
    return { ...startSession(app, req, reply, user, sessionKindOf(b.session)), emailVerificationRequired: true };
  };

  app.post('/signup', async (req, reply) => signup(bodyOf(req.body), true, req, reply));
  app.post('/register', async (req, reply) => signup(bodyOf(req.body), false, req, reply));

  app.post('/verify-email', async (req, reply) => {
    const b = bodyOf(req.body);
    const userId = redeemCode(app, 'verify_email', String(b.token ?? ''));
    if (!userId) return fail(400, 'invalid_token');
    app.db.prepare('UPDATE users SET email_verified = 1 WHERE id = ?').run(userId);
    return noContent(reply);
  });

  app.post('/resend-verification', async (req, reply) => {
    const p = signedIn(app, req, reply);
    if (!p.user.email_verified) sendVerification(app, ownOrigin(req) ?? '', p.user);
    return noContent(reply);
  });

  app.post('/request-reset', async (req, reply) => {
    const e = email(bodyOf(req.body).email);
    const user = app.db.prepare('SELECT * FROM users WHERE email = ?').get(e) as UserRow | undefined;
    // The answer is the same whether the address is known or not.
    if (user) {
      const code = issueCode(app, 'reset_password', user.id, RESET_LIFETIME_MS);
      sendMail(app, user.email, 'Reset your password', 'Open this link to choose a new password.', `${ownOrigin(req) ?? ''}/reset-password?token=${code}`);
    }
    return noContent(reply);
  });

  app.post('/reset-password', async (req, reply) => {
    const b = bodyOf(req.body);
    const pw = password(b.password);
    const userId = redeemCode(app, 'reset_password', String(b.token ?? ''));
    if (!userId) return fail(400, 'invalid_token');
    const hash = await hashPassword(pw);
    app.db.transaction(() => {
      app.db.prepare('UPDATE users SET password_hash = ? WHERE id = ?').run(hash, userId);
      // A new password ends every open session of the account.
      const sessions = app.db.prepare('SELECT token_hash FROM sessions WHERE user_id = ?').pluck().all(userId) as string[];
      app.db.prepare('DELETE FROM sessions WHERE user_id = ?').run(userId);
      for (const s of sessions) {
        app.hub.closeSession(s);
        app.fileTokens.revokeSession(s);
      }
    })();
    return noContent(reply);
  });

  app.post('/logout', async (req, reply) => {
    const p = findPrincipal(app.db, req, app.clock());
    if (p && p !== 'invalid') {
      app.db.prepare('DELETE FROM sessions WHERE token_hash = ?').run(p.sessionHash);
      app.hub.closeSession(p.sessionHash);
      app.fileTokens.revokeSession(p.sessionHash);
    }
    reply.clearCookie(SESSION_COOKIE, { path: '/' });
    return noContent(reply);
  });

  app.post('/ws-ticket', async (req, reply) => {
    const p = signedIn(app, req, reply);
    return { ticket: app.tickets.mint(p) };
  });

  app.post('/file-token', async (req, reply) => {
    const p = signedIn(app, req, reply);
    return { token: app.fileTokens.mint(p), expiresInSec: app.settings.fileTokenLifetimeSec };
  });

  app.post('/invite-links', async (req, reply) => {
    const who = member(app, req, reply);
    if (who.member.role !== 'admin') fail(403, 'admin_only');
    const token = newSecret(24);
    const now = app.clock();
    app.db
      .prepare('INSERT INTO invite_links (token_hash, workspace_id, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?)')
      .run(hashSecret(token), who.workspaceId, who.member.id, now, now + 14 * 24 * 3600 * 1000);
    return { inviteUrl: `${ownOrigin(req) ?? ''}/invite/${token}` };
  });

  // Device sign-in: the page shows the approval code and polls; the user
  // approves on the server's own page ("/activate").
  app.post('/device/start', async (req): Promise<DeviceStartAnswer> => {
    const b = bodyOf(req.body);
    const provider = b.provider === 'google' || b.provider === 'github' ? b.provider : null;
    const { deviceCode, flow } = app.loginFlows.startDevice(provider);
    return {
      deviceCode,
      userCode: flow.userCode,
      verifyUrl: `${ownOrigin(req) ?? ''}/activate?code=${flow.userCode}`,
      expiresInSec: DEVICE_LIFETIME_SEC,
      intervalSec: DEVICE_INTERVAL_SEC,
    };
  });

  app.post('/device/poll', async (req, reply): Promise<DevicePollAnswer> => {
    const b = bodyOf(req.body);
    if (typeof b.deviceCode !== 'string' || b.deviceCode.length > 200) return invalid('deviceCode');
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
    app.post(`/${provider}/start`, async (req): Promise<ProviderStartAnswer> => {
      const { flow, ticket } = app.loginFlows.startProvider(provider);
      return {
        id: flow.id,
        url: `${ownOrigin(req) ?? ''}/auth/provider/${provider}?id=${encodeURIComponent(flow.id)}`,
        ticket,
        expiresInSec: PROVIDER_LIFETIME_SEC,
      };
    });

    app.post(`/${provider}/finish`, async (req, reply) => {
      const b = bodyOf(req.body);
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
    app.get(`/${provider}/start`, async (req, reply) => {
      const ret = (req.query as Record<string, unknown>).return;
      const next = typeof ret === 'string' ? ret : '';
      return reply.redirect(`/auth/provider/${provider}?flow=web&return=${encodeURIComponent(next)}`, 302);
    });
  }
};

export default auth;
