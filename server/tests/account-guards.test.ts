import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import { call, testApp, world, type Person } from './helper.js';

const mails = async (app: FastifyInstance) =>
  ((await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { to: string; link: string | null }[] }).mail;

const tokenOf = (link: string | null) => new URL(link!).searchParams.get('token')!;

/** A fresh account that has not verified its address yet, signed in with a token. */
async function newcomer(app: FastifyInstance): Promise<Person['token']> {
  const res = await call(app, null, 'POST', '/api/auth/register', {
    email: 'old@example.test',
    password: 'long enough pw',
    name: 'New Person',
    handle: 'newbie',
    session: 'token',
  });
  expect(res.statusCode).toBe(200);
  return (res.json() as { sessionToken: string }).sessionToken;
}

const verifiedOf = async (app: FastifyInstance, token: string) =>
  ((await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${token}` } })).json() as { user: { email: string; emailVerified: boolean } }).user;

describe('codes mailed to an address', () => {
  it.each([
    ['the API', async (app: FastifyInstance, code: string) => (await call(app, null, 'POST', '/api/auth/verify-email', { token: code })).statusCode, 400],
    ['the local page', async (app: FastifyInstance, code: string) => (await app.inject({ method: 'GET', url: `/verify-email?token=${code}` })).statusCode, 400],
  ])('a code mailed to the old address does not verify a new one, through %s', async (_n, redeem, refused) => {
    const app = await testApp();
    await world(app);
    const session = await newcomer(app);
    const oldCode = tokenOf((await mails(app))[0]!.link);
    const changed = await app.inject({ method: 'PATCH', url: '/api/users/me', headers: { authorization: `Bearer ${session}` }, payload: { email: 'new@example.test' } });
    expect(changed.statusCode).toBe(200);
    expect(await redeem(app, oldCode)).toBe(refused);
    expect(await verifiedOf(app, session)).toEqual(expect.objectContaining({ email: 'new@example.test', emailVerified: false }));
    // The code mailed to the new address proves it.
    const sent = (await mails(app)).filter((m) => m.to === 'new@example.test');
    expect(sent).toHaveLength(1);
    expect(await redeem(app, tokenOf(sent[0]!.link))).not.toBe(refused);
    expect((await verifiedOf(app, session)).emailVerified).toBe(true);
  });

  it('a reset link mailed before an address change no longer sets a password', async () => {
    const app = await testApp();
    const w = await world(app);
    await call(app, null, 'POST', '/api/auth/request-reset', { email: 'bruno@example.test' });
    const reset = tokenOf((await mails(app))[0]!.link);
    expect((await call(app, w.bruno, 'PATCH', '/api/users/me', { email: 'bruno.new@example.test' })).statusCode).toBe(200);
    expect((await call(app, null, 'POST', '/api/auth/reset-password', { token: reset, password: 'taken over now' })).json()).toEqual({ error: 'invalid_token' });
  });

  it('a verification code for an address the account left and came back to stays ended', async () => {
    const app = await testApp();
    await world(app);
    const session = await newcomer(app);
    const first = tokenOf((await mails(app))[0]!.link);
    const patch = (email: string) => app.inject({ method: 'PATCH', url: '/api/users/me', headers: { authorization: `Bearer ${session}` }, payload: { email } });
    expect((await patch('new@example.test')).statusCode).toBe(200);
    expect((await patch('old@example.test')).statusCode).toBe(200);
    expect((await call(app, null, 'POST', '/api/auth/verify-email', { token: first })).json()).toEqual({ error: 'invalid_token' });
  });
});

describe('the password-failure limits under a flood', () => {
  it('keeps a locked address locked however many made-up addresses fail after it', async () => {
    const app = await testApp({ failureMemory: 12 });
    await world(app);
    const login = (email: string, password: string) => call(app, null, 'POST', '/api/auth/login', { email, password, session: 'token' });
    for (let i = 0; i < 10; i++) expect((await login('ada@example.test', 'wrong guess')).statusCode).toBe(400);
    expect((await login('ada@example.test', 'wrong guess')).json()).toEqual({ error: 'rate_limited' });
    // More made-up addresses than the limiter keeps in mind, each failing once.
    for (let i = 0; i < 20; i++) expect((await login(`nobody${i}@example.test`, 'wrong guess')).statusCode).toBe(400);
    expect((await login('ada@example.test', 'correct horse battery')).json()).toEqual({ error: 'rate_limited' });
    // Memory stays bounded: the made-up addresses that fell out can fail again from the start.
    expect((await login('nobody0@example.test', 'wrong guess')).json()).toEqual({ error: 'invalid_credentials' });
  });

  it('keeps the current-password check of a locked account locked while other accounts fail', async () => {
    const app = await testApp({ failureMemory: 2 });
    const w = await world(app);
    const change = (who: Person) => call(app, who, 'POST', '/api/auth/change-password', { currentPassword: 'wrong guess', newPassword: 'another long one' });
    for (let i = 0; i < 10; i++) expect((await change(w.ada)).json()).toEqual({ error: 'wrong_password' });
    for (const other of [w.bruno, w.chiara, w.zed]) expect((await change(other)).json()).toEqual({ error: 'wrong_password' });
    expect((await change(w.ada)).json()).toEqual({ error: 'rate_limited' });
  });
});

describe('joining by a shared link', () => {
  it('needs a verified address on the accept route too: a new account made there is refused and not kept', async () => {
    const app = await testApp();
    const w = await world(app);
    const made = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json() as { inviteUrl: string };
    const token = made.inviteUrl.split('/invite/')[1]!;
    const res = await call(app, null, 'POST', '/api/auth/accept-invite', {
      token,
      email: 'walkin@example.test',
      name: 'Walk In',
      handle: 'walkin',
      password: 'long enough pw',
      session: 'token',
    });
    expect(res.statusCode).toBe(403);
    expect(res.json()).toEqual({ error: 'email_not_verified' });
    expect(app.db.prepare('SELECT COUNT(*) FROM users WHERE email = ?').pluck().get('walkin@example.test')).toBe(0);
    expect(app.db.prepare('SELECT COUNT(*) FROM members WHERE workspace_id = ? AND handle = ?').pluck().get(w.workspaceId, 'walkin')).toBe(0);
  });
});
