import { describe, expect, it } from 'vitest';
import type { DevicePollAnswer, DeviceStartAnswer, MeAnswer, ProviderStartAnswer } from '@tidewren/protocol/src/api.js';
import { call, PASSWORD, testApp, world } from './helper.js';

const LOGIN_LINK = /tidewren:\/\/login\/([A-Za-z0-9_-]{4,32})\/([A-Za-z0-9_-]{32,128})/;
const FORM = { 'content-type': 'application/x-www-form-urlencoded' };

describe('device sign-in', () => {
  it('approves on the server page with a password and hands the proof back in a sign-in link', async () => {
    const app = await testApp({ publicOrigin: 'http://127.0.0.1:9000' });
    await world(app);
    const start = (await call(app, null, 'POST', '/api/auth/device/start', {}, { host: '127.0.0.1:9000' })).json() as DeviceStartAnswer;
    expect(start.userCode).toMatch(/^[A-Z0-9]{8}$/);
    expect(start.verifyUrl).toBe(`http://127.0.0.1:9000/activate?code=${start.userCode}`);
    expect(start).toMatchObject({ expiresInSec: 600, intervalSec: 2 });
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: start.deviceCode, session: 'token' })).json()).toEqual({ status: 'pending' });
    const pageRes = await app.inject({ method: 'GET', url: `/activate?code=${start.userCode}&return=tidewren` });
    expect(pageRes.statusCode).toBe(200);
    expect(pageRes.body).toContain(start.userCode);
    const form = new URLSearchParams({ code: start.userCode.toLowerCase(), email: 'ada@example.test', password: PASSWORD, return: 'tidewren', provider: '', action: 'approve' });
    const approved = await app.inject({ method: 'POST', url: '/activate', headers: FORM, payload: form.toString() });
    expect(approved.statusCode).toBe(200);
    const [, code, proof] = LOGIN_LINK.exec(approved.body)!;
    expect(code).toBe(start.userCode);
    const poll = (await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: start.deviceCode, proof, session: 'token' })).json() as DevicePollAnswer;
    expect(poll.status).toBe('approved');
    const me = await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${poll.sessionToken}` } });
    expect((me.json() as MeAnswer).user.email).toBe('ada@example.test');
    // The attempt is used up.
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: start.deviceCode, session: 'token' })).json()).toEqual({ status: 'not_found' });
  });

  it('refuses a wrong password, answers denied, and expires', async () => {
    let now = 1_700_000_000_000;
    const app = await testApp({ clock: () => now });
    await world(app);
    const a = (await call(app, null, 'POST', '/api/auth/device/start')).json() as DeviceStartAnswer;
    const wrong = new URLSearchParams({ code: a.userCode, email: 'ada@example.test', password: 'nope', action: 'approve' });
    expect((await app.inject({ method: 'POST', url: '/activate', headers: FORM, payload: wrong.toString() })).statusCode).toBe(400);
    const deny = new URLSearchParams({ code: a.userCode, action: 'deny' });
    expect((await app.inject({ method: 'POST', url: '/activate', headers: FORM, payload: deny.toString() })).statusCode).toBe(200);
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: a.deviceCode })).json()).toEqual({ status: 'denied' });
    const b = (await call(app, null, 'POST', '/api/auth/device/start')).json() as DeviceStartAnswer;
    now += 601_000;
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: b.deviceCode })).json()).toEqual({ status: 'expired' });
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: 'unknown' })).json()).toEqual({ status: 'not_found' });
  });

  it('refuses an approval form posted from another site', async () => {
    const app = await testApp();
    await world(app);
    const a = (await call(app, null, 'POST', '/api/auth/device/start')).json() as DeviceStartAnswer;
    const form = new URLSearchParams({ code: a.userCode, email: 'ada@example.test', password: PASSWORD, action: 'approve' });
    const res = await app.inject({ method: 'POST', url: '/activate', headers: { ...FORM, origin: 'https://evil.example', host: '127.0.0.1:9000' }, payload: form.toString() });
    expect(res.statusCode).toBe(403);
    expect((await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: a.deviceCode })).json()).toEqual({ status: 'pending' });
  });

  it('signs in a cookie session when the poll asks for one', async () => {
    const app = await testApp();
    const w = await world(app);
    const a = (await call(app, null, 'POST', '/api/auth/device/start')).json() as DeviceStartAnswer;
    await call(app, null, 'POST', '/api/test/device/approve', { userCode: a.userCode, email: w.bruno.user.email });
    const res = await call(app, null, 'POST', '/api/auth/device/poll', { deviceCode: a.deviceCode, session: 'cookie' });
    expect(res.json()).toEqual({ status: 'approved', workspaceId: w.workspaceId });
    expect(String(res.headers['set-cookie'])).toMatch(/^tw_session=/);
  });
});

describe('provider sign-in through the stand-in provider page', () => {
  it('finishes the shell flow with the proof of the sign-in link, creating the account on first sign-in', async () => {
    const app = await testApp({ publicOrigin: 'http://127.0.0.1:9000' });
    const start = (await call(app, null, 'POST', '/api/auth/google/start', undefined, { host: '127.0.0.1:9000' })).json() as ProviderStartAnswer;
    expect(start.id).toMatch(/^[A-Za-z0-9_-]{4,32}$/);
    const url = new URL(start.url);
    expect(url.origin).toBe('http://127.0.0.1:9000');
    const pageRes = await app.inject({ method: 'GET', url: url.pathname + url.search });
    expect(pageRes.statusCode).toBe(200);
    const form = new URLSearchParams({ email: 'New.Person@Example.test', id: start.id, flow: 'shell', action: 'continue' });
    const done = await app.inject({ method: 'POST', url: url.pathname, headers: FORM, payload: form.toString() });
    const [, id, proof] = LOGIN_LINK.exec(done.body)!;
    expect(id).toBe(start.id);
    expect((await call(app, null, 'POST', '/api/auth/google/finish', { id, ticket: 'wrong', proof })).json()).toEqual({ error: 'google_failed' });
    const fin = await call(app, null, 'POST', '/api/auth/google/finish', { id, ticket: start.ticket, proof });
    expect(fin.statusCode).toBe(200);
    const body = fin.json() as { sessionToken: string; workspaceId: string | null };
    expect(body.workspaceId).toBeNull();
    const me = (await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${body.sessionToken}` } })).json() as MeAnswer;
    expect(me.user).toMatchObject({ email: 'new.person@example.test', emailVerified: true });
    expect(me.workspaces).toEqual([]);
    expect((await call(app, null, 'POST', '/api/auth/google/finish', { id, ticket: start.ticket, proof })).statusCode).toBe(400);
  });

  it('signs a browser in with a cookie and returns to a safe page path only', async () => {
    const app = await testApp();
    const go = await app.inject({ method: 'GET', url: '/api/auth/google/start?return=%2Fc%2F123' });
    expect(go.statusCode).toBe(302);
    expect(go.headers.location).toBe('/auth/provider/google?flow=web&return=%2Fc%2F123');
    for (const [ret, expected] of [
      ['/c/123', '/c/123'],
      ['//evil.example', '/'],
      ['https://evil.example', '/'],
    ]) {
      const form = new URLSearchParams({ email: 'web@example.test', flow: 'web', return: ret!, action: 'continue' });
      const res = await app.inject({ method: 'POST', url: '/auth/provider/google', headers: FORM, payload: form.toString() });
      expect(res.statusCode).toBe(303);
      expect(res.headers.location).toBe(expected);
      expect(String(res.headers['set-cookie'])).toContain('HttpOnly');
    }
    const cancel = new URLSearchParams({ flow: 'web', return: '/x', action: 'cancel' });
    const res = await app.inject({ method: 'POST', url: '/auth/provider/apple', headers: FORM, payload: cancel.toString() });
    expect(res.headers.location).toBe('/login?error=apple_cancelled&next=%2Fx');
  });

  it('asks for the password of an address that already has one', async () => {
    const app = await testApp();
    await world(app);
    const start = (await call(app, null, 'POST', '/api/auth/google/start')).json() as ProviderStartAnswer;
    const path = new URL(start.url).pathname;
    const without = new URLSearchParams({ email: 'ada@example.test', id: start.id, flow: 'shell', action: 'continue' });
    const refused = await app.inject({ method: 'POST', url: path, headers: FORM, payload: without.toString() });
    expect(refused.statusCode).toBe(400);
    expect(refused.body).not.toMatch(LOGIN_LINK);
    const withPassword = new URLSearchParams({ email: 'ada@example.test', password: PASSWORD, id: start.id, flow: 'shell', action: 'continue' });
    const ok = await app.inject({ method: 'POST', url: path, headers: FORM, payload: withPassword.toString() });
    expect(ok.body).toMatch(LOGIN_LINK);
    const web = new URLSearchParams({ email: 'ada@example.test', flow: 'web', return: '/', action: 'continue' });
    const back = await app.inject({ method: 'POST', url: '/auth/provider/google', headers: FORM, payload: web.toString() });
    expect(back.headers.location).toBe('/login?error=google_failed&next=%2F');
    expect(back.headers['set-cookie']).toBeUndefined();
  });

  it('escapes what it echoes into its pages', async () => {
    const app = await testApp();
    const res = await app.inject({ method: 'GET', url: '/activate?code=%22%3E%3Cscript%3Ealert(1)%3C/script%3E' });
    expect(res.body).not.toContain('<script>');
    expect(res.headers['content-security-policy']).toContain("default-src 'none'");
  });
});
