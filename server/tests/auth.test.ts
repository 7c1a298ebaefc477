import { describe, expect, it } from 'vitest';
import type { MeAnswer } from '@tidewren/protocol/src/api.js';
import { call, PASSWORD, testApp, world } from './helper.js';

describe('sign-in and sessions', () => {
  it('signs in with a token session and answers /me', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: PASSWORD, session: 'token' });
    expect(res.statusCode).toBe(200);
    const body = res.json() as { sessionToken: string; workspaceId: string };
    expect(body.sessionToken).toMatch(/^[A-Za-z0-9_-]{40,}$/);
    expect(body.workspaceId).toBe(w.workspaceId);
    expect(res.headers['set-cookie']).toBeUndefined();
    const me = await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${body.sessionToken}` } });
    expect(me.statusCode).toBe(200);
    const expected: MeAnswer = {
      user: {
        id: w.ada.user.id,
        name: 'Ada Moreau',
        handle: 'ada',
        email: 'ada@example.test',
        emailVerified: true,
        hasPassword: true,
        avatarColor: w.ada.user.avatar_color,
        avatarUrl: null,
        statusEmoji: null,
        statusText: null,
        statusExpiresAt: null,
        uiLanguage: null,
      },
      spectator: false,
      workspaces: [{ id: w.workspaceId, name: 'Harbor', handle: 'harbor', role: 'admin', mission: null, budgetUsdMonth: null }],
      workspaceId: w.workspaceId,
      memberId: w.ada.memberId,
    };
    expect(me.json()).toEqual(expected);
  });

  it('signs in with a cookie session: HttpOnly, SameSite Lax, no token in the body', async () => {
    const app = await testApp();
    await world(app);
    const res = await call(app, null, 'POST', '/api/auth/login', { email: 'ADA@example.test', password: PASSWORD, session: 'cookie' });
    expect(res.statusCode).toBe(200);
    expect(res.json()).not.toHaveProperty('sessionToken');
    const cookie = String(res.headers['set-cookie']);
    expect(cookie).toMatch(/^tw_session=[A-Za-z0-9_-]+;/);
    expect(cookie).toContain('HttpOnly');
    expect(cookie).toContain('SameSite=Lax');
    expect(cookie).not.toContain('Secure');
    const value = /tw_session=([^;]+)/.exec(cookie)![1]!;
    const me = await app.inject({ method: 'GET', url: '/api/me', cookies: { tw_session: value } });
    expect(me.statusCode).toBe(200);
    const out = await app.inject({ method: 'POST', url: '/api/auth/logout', cookies: { tw_session: value } });
    expect(out.statusCode).toBe(204);
    expect(out.body).toBe('');
    expect((await app.inject({ method: 'GET', url: '/api/me', cookies: { tw_session: value } })).statusCode).toBe(401);
  });

  it.each([
    ['wrong password', { email: 'ada@example.test', password: 'nope nope nope' }, 400, 'invalid_credentials'],
    ['unknown address', { email: 'nobody@example.test', password: PASSWORD }, 400, 'invalid_credentials'],
    ['bad address', { email: 'not-an-email', password: PASSWORD }, 400, 'validation'],
    ['missing password', { email: 'ada@example.test' }, 400, 'validation'],
  ])('refuses a login with a %s without 401', async (_name, body, status, code) => {
    const app = await testApp();
    const w = await world(app);
    // Even on a request that carries a valid token: 401 would sign the page out.
    const res = await call(app, w.ada, 'POST', '/api/auth/login', { ...body, session: 'token' });
    expect(res.statusCode).toBe(status);
    expect(res.json()).toMatchObject({ error: code });
  });

  it.each([
    ['no credential', {}],
    ['a malformed bearer', { authorization: 'Bearer ???' }],
    ['an unknown bearer', { authorization: 'Bearer ' + 'x'.repeat(43) }],
    ['an unknown cookie', { cookie: 'tw_session=abcdefabcdefabcdefabcdef' }],
  ])('answers 401 unauthenticated for %s', async (_name, headers) => {
    const app = await testApp();
    for (const url of ['/api/me', '/api/conversations', '/api/notifications', '/api/search?q=x']) {
      const res = await app.inject({ method: 'GET', url, headers });
      expect(res.statusCode, url).toBe(401);
      expect(res.json()).toEqual({ error: 'unauthenticated' });
    }
    const ticket = await app.inject({ method: 'POST', url: '/api/auth/ws-ticket', headers });
    expect(ticket.statusCode).toBe(401);
  });

  it('signs up with a workspace, sends the verification mail to the local outbox, and verifies', async () => {
    const app = await testApp();
    const res = await call(app, null, 'POST', '/api/auth/signup', {
      email: 'new@example.test',
      password: 'long enough pw',
      name: 'New Person',
      handle: 'newbie',
      workspaceName: 'Fresh Team',
      session: 'token',
    });
    expect(res.statusCode).toBe(200);
    const body = res.json() as { sessionToken: string; workspaceId: string; user: { emailVerified: boolean } };
    expect(body.sessionToken).toBeTruthy();
    expect(body.workspaceId).toMatch(/^w_/);
    expect(body.user.emailVerified).toBe(false);
    const mail = (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { to: string; link: string }[] };
    expect(mail.mail).toHaveLength(1);
    expect(mail.mail[0]!.to).toBe('new@example.test');
    const link = new URL(mail.mail[0]!.link);
    expect(link.pathname).toBe('/verify-email');
    const page = await app.inject({ method: 'GET', url: link.pathname + link.search });
    expect(page.statusCode).toBe(200);
    expect(page.headers['content-type']).toContain('text/html');
    const again = await app.inject({ method: 'GET', url: link.pathname + link.search });
    expect(again.statusCode).toBe(400);
    const me = (await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${body.sessionToken}` } })).json() as MeAnswer;
    expect(me.user.emailVerified).toBe(true);
    expect(me.workspaces.map((x) => x.role)).toEqual(['admin']);
  });

  it.each([
    ['a taken e-mail', { email: 'ada@example.test', handle: 'other' }, 409, 'email_in_use'],
    ['a taken handle', { email: 'other@example.test', handle: 'ada' }, 409, 'handle_in_use'],
    ['a bad handle', { email: 'other@example.test', handle: '-x' }, 400, 'invalid_handle'],
    ['a short password', { email: 'other@example.test', handle: 'other', password: 'short' }, 400, 'validation'],
  ])('refuses a sign-up with %s', async (_n, fields, status, code) => {
    const app = await testApp();
    await world(app);
    const res = await call(app, null, 'POST', '/api/auth/register', { password: 'long enough pw', name: 'X', session: 'token', ...fields });
    expect(res.statusCode).toBe(status);
    expect(res.json()).toMatchObject({ error: code });
  });

  it('resets a password through the outbox link and ends the old sessions', async () => {
    const app = await testApp();
    const w = await world(app);
    expect((await call(app, null, 'POST', '/api/auth/request-reset', { email: 'ada@example.test' })).statusCode).toBe(204);
    expect((await call(app, null, 'POST', '/api/auth/request-reset', { email: 'ghost@example.test' })).statusCode).toBe(204);
    const mail = (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { link: string }[] };
    expect(mail.mail).toHaveLength(1);
    const token = new URL(mail.mail[0]!.link).searchParams.get('token')!;
    expect((await call(app, null, 'POST', '/api/auth/reset-password', { token, password: 'a brand new one' })).statusCode).toBe(204);
    expect((await call(app, null, 'POST', '/api/auth/reset-password', { token, password: 'a brand new one' })).json()).toEqual({ error: 'invalid_token' });
    expect((await call(app, w.ada, 'GET', '/api/me')).statusCode).toBe(401);
    const login = await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: 'a brand new one', session: 'token' });
    expect(login.statusCode).toBe(200);
  });

  it('slows down password guessing per address', async () => {
    let now = 1_700_000_000_000;
    const app = await testApp({ clock: () => now });
    await world(app);
    const attempt = (password: string) => call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password, session: 'token' });
    for (let i = 0; i < 10; i++) expect((await attempt('wrong guess')).statusCode).toBe(400);
    const limited = await attempt(PASSWORD);
    expect(limited.statusCode).toBe(429);
    expect(limited.json()).toEqual({ error: 'rate_limited' });
    now += 11 * 60 * 1000;
    expect((await attempt(PASSWORD)).statusCode).toBe(200);
  });

  it('picks the first workspace when none is current', async () => {
    const app = await testApp();
    const w = await world(app);
    app.db.prepare('UPDATE users SET current_workspace_id = NULL WHERE id = ?').run(w.bruno.user.id);
    expect((await call(app, w.bruno, 'GET', '/api/conversations')).statusCode).toBe(200);
    expect(((await call(app, w.bruno, 'GET', '/api/me')).json() as MeAnswer).workspaceId).toBe(w.workspaceId);
  });

  it('stores passwords with scrypt and session tokens only as hashes', async () => {
    const app = await testApp();
    const w = await world(app);
    const hash = app.db.prepare('SELECT password_hash FROM users WHERE id = ?').pluck().get(w.ada.user.id) as string;
    expect(hash).toMatch(/^scrypt\$16384\$8\$1\$/);
    expect(hash).not.toContain(PASSWORD);
    const stored = app.db.prepare('SELECT token_hash FROM sessions').pluck().all() as string[];
    expect(stored).not.toContain(w.ada.token);
    expect(stored.every((s) => /^[0-9a-f]{64}$/.test(s))).toBe(true);
  });

  it('answers the sign-in configuration and registration switch', async () => {
    const app = await testApp();
    expect((await app.inject({ method: 'GET', url: '/api/auth/config' })).json()).toEqual({
      mode: 'local',
      localAccount: true,
      vellicorLogin: true,
      googleLogin: true,
      appleWebLogin: true,
      inviteLinks: true,
      memberPolicy: 'moderated',
    });
    expect((await app.inject({ method: 'GET', url: '/api/auth/registration-open' })).json()).toEqual({ open: true });
    await call(app, null, 'POST', '/api/test/controls', { registrationOpen: false });
    expect((await app.inject({ method: 'GET', url: '/api/auth/registration-open' })).json()).toEqual({ open: false });
  });

  it('saves the language choice', async () => {
    const app = await testApp();
    const w = await world(app);
    expect((await call(app, w.ada, 'POST', '/api/me/language', { language: 'ko' })).statusCode).toBe(204);
    expect(((await call(app, w.ada, 'GET', '/api/me')).json() as MeAnswer).user.uiLanguage).toBe('ko');
    expect((await call(app, w.ada, 'POST', '/api/me/language', { language: 'system' })).statusCode).toBe(204);
    expect(((await call(app, w.ada, 'GET', '/api/me')).json() as MeAnswer).user.uiLanguage).toBeNull();
    expect((await call(app, w.ada, 'POST', '/api/me/language', { language: '<script>' })).statusCode).toBe(400);
  });
});
