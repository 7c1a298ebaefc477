import { request } from 'node:http';
import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import { call, PASSWORD, testApp, world } from './helper.js';

const mails = async (app: FastifyInstance) =>
  (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { to: string; link: string | null }[] };

/** A GET over a real connection with a Host header of the caller's choosing; answers the status. */
function getWithHost(port: number, host: string, path = '/api/auth/config'): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, headers: { host } }, (res) => {
      res.resume();
      resolve(res.statusCode ?? 0);
    });
    req.once('error', reject);
    req.end();
  });
}

describe('the Host a request names', () => {
  it.each([
    ['a name that was made to resolve to this machine', 'rebind.evil.example:8787'],
    ['a foreign name without a port', 'evil.example'],
    ['a name with a path in it', 'localhost/evil'],
  ])('refuses %s with 421 before the origin guard or CORS look at it', async (_n, host) => {
    const app = await testApp();
    await world(app);
    const res = await app.inject({ method: 'GET', url: '/api/auth/config', headers: { host, origin: `http://${host}` } });
    expect(res.statusCode).toBe(421);
    expect(res.json()).toEqual({ error: 'unknown_host' });
    expect(res.headers['access-control-allow-origin']).toBeUndefined();
  });

  it('lets a page under a rebound name neither sign in with a cookie nor ask a reset for someone else', async () => {
    const app = await testApp();
    await world(app);
    const headers = { host: 'rebind.evil.example:8787', origin: 'http://rebind.evil.example:8787' };
    const login = await app.inject({ method: 'POST', url: '/api/auth/login', headers, payload: { email: 'ada@example.test', password: PASSWORD, session: 'cookie' } });
    expect(login.statusCode).toBe(421);
    expect(login.headers['set-cookie']).toBeUndefined();
    const reset = await app.inject({ method: 'POST', url: '/api/auth/request-reset', headers, payload: { email: 'ada@example.test' } });
    expect(reset.statusCode).toBe(421);
    const mailbox = await app.inject({ method: 'GET', url: '/mailbox', headers });
    expect(mailbox.statusCode).toBe(421);
    expect((await mails(app)).mail).toEqual([]);
  });

  it('answers configured names, the public origin host, and the loopback names only on the port a request arrived at', async () => {
    const app = await testApp({ allowedHosts: ['chat.example', 'Other.Example:8443'], publicOrigin: 'https://tidewren.example' });
    const address = await app.listen({ host: '127.0.0.1', port: 0 });
    const port = Number(new URL(address).port);
    const cases: [string, number][] = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`LOCALHOST:${port}`, 200],
      [`127.0.0.1:${port + 1}`, 421],
      ['localhost', 421],
      ['chat.example', 200],
      [`chat.example:${port}`, 200],
      ['other.example:8443', 200],
      ['other.example:8444', 421],
      ['tidewren.example', 200],
      ['tidewren.example:8443', 421],
      [`evil.example:${port}`, 421],
    ];
    const seen = await Promise.all(cases.map(async ([host]) => [host, await getWithHost(port, host)] as [string, number]));
    expect(seen).toEqual(cases);
  });
});

describe('links the server mails and answers', () => {
  it('builds them from the configured public origin whatever Host the request named', async () => {
    const app = await testApp({ publicOrigin: 'https://chat.example', allowedHosts: ['intranet.example'] });
    const w = await world(app);
    const host = { host: 'intranet.example' };
    await call(app, null, 'POST', '/api/auth/request-reset', { email: 'ada@example.test' }, host);
    await call(app, w.ada, 'PATCH', '/api/users/me', { email: 'ada.new@example.test' }, host);
    const invite = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {}, host)).json() as { inviteUrl: string };
    const mailed = (await call(app, w.ada, 'POST', '/api/auth/invite', { email: 'dana@example.test' }, host)).json() as { inviteUrl: string };
    const device = (await call(app, null, 'POST', '/api/auth/device/start', {}, host)).json() as { verifyUrl: string };
    const provider = (await call(app, null, 'POST', '/api/auth/github/start', undefined, host)).json() as { url: string };
    const checkout = (await call(app, w.ada, 'POST', '/api/billing/checkout', { teamId: w.workspaceId, plan: 'team' }, host)).json() as { url?: string };
    const links = [
      ...(await mails(app)).mail.map((m) => m.link).filter((l): l is string => l !== null),
      invite.inviteUrl,
      mailed.inviteUrl,
      device.verifyUrl,
      provider.url,
      checkout.url ?? 'no checkout',
    ];
    expect(links.length).toBeGreaterThanOrEqual(8);
    for (const link of links) expect(new URL(link).origin, link).toBe('https://chat.example');
  });

  it('builds them from the loopback address the server listens on when no origin is configured', async () => {
    const app = await testApp();
    await world(app);
    const address = await app.listen({ host: '127.0.0.1', port: 0 });
    const port = new URL(address).port;
    await call(app, null, 'POST', '/api/auth/request-reset', { email: 'ada@example.test' }, { host: `localhost:${port}` });
    const [mail] = (await mails(app)).mail;
    expect(mail?.link?.startsWith(`http://127.0.0.1:${port}/reset-password?token=`)).toBe(true);
  });

  it('refuses a public origin that is no origin at start', async () => {
    await expect(testApp({ publicOrigin: 'https://chat.example/app' })).rejects.toThrow(/public origin/);
    await expect(testApp({ publicOrigin: 'javascript:alert(1)' })).rejects.toThrow(/public origin/);
  });
});
