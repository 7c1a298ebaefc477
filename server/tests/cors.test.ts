import { describe, expect, it } from 'vitest';
import { call, testApp, world } from './helper.js';

const SHELL = 'larkspin://localhost';

describe('CORS for the shell page and the server origin', () => {
  it.each([
    ['a 200', 'GET', '/api/auth/config', false, 200],
    ['a 401', 'GET', '/api/me', false, 401],
    ['a 404 route', 'GET', '/api/nowhere', false, 404],
    ['a 400', 'POST', '/api/auth/login', false, 400],
    ['a 204', 'POST', '/api/telemetry/crash', false, 204],
    ['a signed-in 200', 'GET', '/api/conversations', true, 200],
  ])('carries the credentials headers on %s', async (_n, method, url, signed, status) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, signed ? w.ada : null, method as 'GET', url, method === 'POST' ? {} : undefined, { origin: SHELL });
    expect(res.statusCode).toBe(status);
    expect(res.headers['access-control-allow-origin']).toBe(SHELL);
    expect(res.headers['access-control-allow-credentials']).toBe('true');
    expect(String(res.headers.vary)).toContain('Origin');
  });

  it('answers preflights with 204 and the methods and headers the page uses', async () => {
    const app = await testApp();
    const res = await app.inject({
      method: 'OPTIONS',
      url: '/api/messages/m_1',
      headers: { origin: SHELL, 'access-control-request-method': 'PATCH', 'access-control-request-headers': 'authorization,content-type' },
    });
    expect(res.statusCode).toBe(204);
    expect(res.body).toBe('');
    expect(res.headers['access-control-allow-origin']).toBe(SHELL);
    expect(res.headers['access-control-allow-credentials']).toBe('true');
    expect(String(res.headers['access-control-allow-methods'])).toContain('PATCH');
    expect(String(res.headers['access-control-allow-methods'])).toContain('DELETE');
    expect(String(res.headers['access-control-allow-headers']).toLowerCase()).toContain('authorization');
  });

  it("allows the server's own origin and refuses foreign ones", async () => {
    const app = await testApp();
    const own = await app.inject({ method: 'GET', url: '/api/auth/config', headers: { origin: 'http://127.0.0.1:4000', host: '127.0.0.1:4000' } });
    expect(own.headers['access-control-allow-origin']).toBe('http://127.0.0.1:4000');
    const foreign = await app.inject({ method: 'GET', url: '/api/auth/config', headers: { origin: 'https://evil.example', host: '127.0.0.1:4000' } });
    expect(foreign.headers['access-control-allow-origin']).toBeUndefined();
  });

  it('refuses a cookie-session change sent from a foreign origin', async () => {
    const app = await testApp();
    await world(app);
    const login = await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: 'correct horse battery', session: 'cookie' });
    const cookie = /tw_session=([^;]+)/.exec(String(login.headers['set-cookie']))![1]!;
    const res = await app.inject({
      method: 'POST',
      url: '/api/conversations',
      headers: { origin: 'https://evil.example', host: '127.0.0.1:4000' },
      cookies: { tw_session: cookie },
      payload: { kind: 'channel', name: 'pwned' },
    });
    expect(res.statusCode).toBe(403);
    const ok = await app.inject({
      method: 'POST',
      url: '/api/conversations',
      headers: { origin: 'http://127.0.0.1:4000', host: '127.0.0.1:4000' },
      cookies: { tw_session: cookie },
      payload: { kind: 'channel', name: 'fine' },
    });
    expect(ok.statusCode).toBe(200);
  });

  it('accepts telemetry as JSON text with the content type text/plain', async () => {
    const app = await testApp();
    const body = JSON.stringify({ errorType: 'crash', name: 'TypeError', message: 'x is undefined', stack: '', url: '/c/1', appVersion: '1.0.0', os: 'linux', shell: true });
    const res = await app.inject({ method: 'POST', url: '/api/telemetry/crash', headers: { 'content-type': 'text/plain;charset=UTF-8', origin: SHELL }, payload: body });
    expect(res.statusCode).toBe(204);
    expect(res.headers['access-control-allow-origin']).toBe(SHELL);
    const bad = await app.inject({ method: 'POST', url: '/api/telemetry/feature', headers: { 'content-type': 'text/plain' }, payload: 'not json' });
    expect(bad.statusCode).toBe(204);
    const seen = (await app.inject({ method: 'GET', url: '/api/test/telemetry' })).json() as { reports: { kind: string; body: { name: string } }[] };
    expect(seen.reports).toEqual([{ kind: 'crash', body: JSON.parse(body) }]);
  });
});
