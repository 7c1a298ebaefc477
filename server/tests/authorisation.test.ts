import { describe, expect, it } from 'vitest';
import { call, channel, post, testApp, world } from './helper.js';

const MESSAGE_ROUTES: [string, string, unknown][] = [
  ['PATCH', '', { bodyMd: 'x' }],
  ['DELETE', '', undefined],
  ['POST', '/reactions', { emoji: '👍' }],
  ['POST', '/pin', {}],
  ['POST', '/unread-from', {}],
  ['POST', '/report', { reason: 'spam', note: '' }],
  ['POST', '/translate', { target: 'ko' }],
];

describe('authorisation of message routes', () => {
  it.each(MESSAGE_ROUTES)('%s /messages/{id}%s: 401 signed out, 404 from another workspace, 403 outside the conversation', async (method, tail, body) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'inner', [w.bruno]);
    const m = await post(app, w.ada, id, 'private words');
    const url = `/api/messages/${m.id}${tail}`;
    expect((await call(app, null, method as 'POST', url, body)).statusCode).toBe(401);
    const zed = await call(app, w.zed, method as 'POST', url, body);
    expect(zed.statusCode).toBe(404);
    expect(zed.json()).toEqual({ error: 'not_found' });
    const chiara = await call(app, w.chiara, method as 'POST', url, body);
    expect(chiara.statusCode).toBe(403);
    expect(chiara.json()).toEqual({ error: 'not_a_member' });
    // Nothing changed for the members.
    const page = (await call(app, w.bruno, 'GET', `/api/conversations/${id}/messages`)).json() as { messages: { bodyMd: string; reactions: unknown[]; pinnedAt?: string }[] };
    expect(page.messages).toHaveLength(1);
    expect(page.messages[0]).toMatchObject({ bodyMd: 'private words', reactions: [] });
    expect(page.messages[0]!.pinnedAt).toBeUndefined();
  });

  it.each([
    ['GET', '/api/members'],
    ['GET', '/api/org'],
    ['GET', '/api/files'],
    ['GET', '/api/blocks'],
    ['POST', '/api/uploads'],
    ['POST', '/api/auth/file-token'],
    ['POST', '/api/auth/invite-links'],
    ['GET', '/api/link-preview?url=https%3A%2F%2Fexample.com%2F'],
  ])('%s %s refuses a request without a session with 401', async (method, url) => {
    const app = await testApp();
    const res = await call(app, null, method as 'GET', url);
    expect(res.statusCode).toBe(401);
    expect(res.json()).toEqual({ error: 'unauthenticated' });
  });

  it('keeps invite links and the report queue for admins', async () => {
    const app = await testApp({ publicOrigin: 'http://127.0.0.1:9000' });
    const w = await world(app);
    expect((await call(app, w.bruno, 'POST', '/api/auth/invite-links', {})).json()).toEqual({ error: 'admin_only' });
    const link = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {}, { host: '127.0.0.1:9000' })).json() as { inviteUrl: string };
    expect(link.inviteUrl).toMatch(/^http:\/\/127\.0\.0\.1:9000\/invite\/[A-Za-z0-9_-]{32}$/);
    expect((await call(app, w.bruno, 'GET', '/api/admin/access')).json()).toEqual({ allowed: false });
  });

  it('refuses a malformed JSON body with 400', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await app.inject({ method: 'POST', url: '/api/conversations', headers: { authorization: `Bearer ${w.ada.token}`, 'content-type': 'application/json' }, payload: '{"kind":' });
    expect(res.statusCode).toBe(400);
    expect(res.json()).toEqual({ error: 'validation' });
  });
});

describe('routes say who may call them', () => {
  it('refuses an API route that does not say, and checks the session of one that does before its schema', async () => {
    const app = await testApp();
    expect(() => app.post('/api/unguarded', async () => ({}))).toThrow(/config\.auth/);
    app.post('/api/guarded', { config: { auth: 'member' }, schema: { body: { type: 'object', required: ['x'] } } }, async (req) => ({ member: req.member.member.id }));
    const w = await world(app);
    expect([(await call(app, null, 'POST', '/api/guarded', {})).statusCode, (await call(app, null, 'POST', '/api/guarded', {})).json()]).toEqual([401, { error: 'unauthenticated' }]);
    expect((await call(app, w.bruno, 'POST', '/api/guarded', {})).json()).toEqual({ error: 'validation', detail: 'x' });
    expect((await call(app, w.bruno, 'POST', '/api/guarded', { x: 1 })).json()).toEqual({ member: w.bruno.memberId });
  });
});
