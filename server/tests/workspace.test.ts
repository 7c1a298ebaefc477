import { describe, expect, it } from 'vitest';
import type { BlockList, LinkPreviewAnswer, MemberDirectory, NotificationList, ReportList, SearchAnswer } from '@tidewren/protocol/src/api.js';
import { call, channel, post, testApp, world } from './helper.js';

const MARK = '\u2063';

describe('search', () => {
  it('finds messages of readable conversations, with marked snippets', async () => {
    const app = await testApp();
    const w = await world(app);
    const open = await channel(app, w.ada, 'open', [w.bruno]);
    const closed = await channel(app, w.ada, 'closed');
    await post(app, w.ada, open, 'The lighthouse keeper logs every ship.');
    await post(app, w.ada, closed, 'A secret lighthouse plan.');
    await post(app, w.ada, open, 'Nothing to see.');
    const res = (await call(app, w.bruno, 'GET', '/api/search?q=lighthouse&limit=12')).json() as SearchAnswer;
    expect(res.matches).toHaveLength(1);
    expect(res.matches[0]).toMatchObject({ author: { name: 'Ada Moreau', handle: 'ada' }, conversation: { id: open, kind: 'channel', name: 'open', otherMemberId: null } });
    expect(res.matches[0]!.bodyMd).toBe(`The ${MARK}lighthouse${MARK} keeper logs every ship.`);
    const prefix = (await call(app, w.ada, 'GET', '/api/search?q=lightho')).json() as SearchAnswer;
    expect(prefix.matches).toHaveLength(2);
  });

  it.each(['"', 'a OR b', 'NEAR(x', '*', '-', "'; DROP TABLE messages; --", ''])('treats %j as plain words', async (q) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'q');
    await post(app, w.ada, id, 'a b x messages');
    const res = await call(app, w.ada, 'GET', `/api/search?q=${encodeURIComponent(q)}`);
    expect(res.statusCode).toBe(200);
    expect(Array.isArray((res.json() as SearchAnswer).matches)).toBe(true);
  });
});

describe('notifications', () => {
  it('notifies mentions and direct messages, pages them and marks them read with events', async () => {
    let now = 1_700_000_000_000;
    const app = await testApp({ clock: () => (now += 1000) });
    const w = await world(app);
    const id = await channel(app, w.ada, 'n', [w.bruno]);
    await post(app, w.ada, id, 'hey @bruno');
    const dm = (await call(app, w.ada, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.bruno.memberId] })).json() as { id: string };
    await post(app, w.ada, dm.id, 'psst');
    await post(app, w.ada, id, 'no mention');
    const page = (await call(app, w.bruno, 'GET', '/api/notifications?limit=1')).json() as NotificationList;
    expect(page.notifications).toHaveLength(1);
    expect(page.notifications[0]).toMatchObject({ kind: 'dm', conversationId: dm.id, readAt: null, link: `/d/${w.ada.memberId}?m=${page.notifications[0]!.link!.split('?m=')[1]}` });
    expect(page.hasMore).toBe(true);
    const next = (await call(app, w.bruno, 'GET', `/api/notifications?limit=30&before=${encodeURIComponent(page.nextBefore!)}`)).json() as NotificationList;
    expect(next.notifications.map((n) => n.kind)).toEqual(['mention']);
    expect(next.hasMore).toBe(false);
    expect(next.nextBefore).toBeNull();
    expect((await call(app, w.bruno, 'POST', `/api/notifications/${next.notifications[0]!.id}/read`)).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'POST', '/api/notifications/read-by-conversation', { conversationId: dm.id })).statusCode).toBe(204);
    const all = (await call(app, w.bruno, 'GET', '/api/notifications')).json() as NotificationList;
    expect(all.notifications.every((n) => n.readAt !== null)).toBe(true);
    expect((await call(app, w.ada, 'GET', '/api/notifications')).json()).toEqual({ notifications: [], hasMore: false, nextBefore: null });
    // Marking someone else's notification does nothing.
    expect((await call(app, w.ada, 'POST', `/api/notifications/${next.notifications[0]!.id}/read`)).statusCode).toBe(204);
  });
});

describe('blocks and reports', () => {
  it('blocks and unblocks members', async () => {
    const app = await testApp();
    const w = await world(app);
    expect((await call(app, w.ada, 'POST', '/api/blocks', { memberId: w.bruno.memberId })).statusCode).toBe(204);
    expect((await call(app, w.ada, 'POST', '/api/blocks', { memberId: w.ada.memberId })).json()).toEqual({ error: 'cannot_block_self' });
    expect((await call(app, w.ada, 'POST', '/api/blocks', { memberId: w.zed.memberId })).statusCode).toBe(404);
    const list = (await call(app, w.ada, 'GET', '/api/blocks')).json() as BlockList;
    expect(list.blocks.map((b) => b.memberId)).toEqual([w.bruno.memberId]);
    expect((await call(app, w.ada, 'DELETE', `/api/blocks/${w.bruno.memberId}`)).statusCode).toBe(204);
    expect(((await call(app, w.ada, 'GET', '/api/blocks')).json() as BlockList).blocks).toEqual([]);
  });

  it('answers 404 on /blocks when moderation is switched off in test mode', async () => {
    const app = await testApp();
    const w = await world(app);
    await call(app, null, 'POST', '/api/test/controls', { moderation: false });
    expect((await call(app, w.ada, 'GET', '/api/blocks')).statusCode).toBe(404);
  });

  it('answers 404 on every moderation route when moderation is switched off, before the body is read', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'talk', [w.bruno]);
    const sent = await post(app, w.bruno, id, 'report me');
    await call(app, null, 'POST', '/api/test/controls', { moderation: false });
    const routes: ['GET' | 'POST' | 'DELETE', string, unknown?][] = [
      ['GET', '/api/blocks'],
      ['POST', '/api/blocks', { memberId: w.bruno.memberId }],
      ['DELETE', `/api/blocks/${w.bruno.memberId}`],
      ['POST', `/api/members/${w.bruno.memberId}/report`, { reason: 'spam' }],
      ['POST', `/api/messages/${sent.id}/report`, { reason: 'nonsense' }],
      ['GET', '/api/reports'],
      ['POST', '/api/reports/r_unknown/resolve', { action: 'dismiss' }],
    ];
    for (const [method, url, body] of routes) {
      const res = await call(app, w.ada, method, url, body);
      expect({ route: `${method} ${url}`, status: res.statusCode }).toEqual({ route: `${method} ${url}`, status: 404 });
    }
  });

  it('lets test mode change the sign-in configuration, inject failures and add delay', async () => {
    const app = await testApp();
    const w = await world(app);
    await call(app, null, 'POST', '/api/test/controls', { authConfig: { mode: 'vellicor', localAccount: false } });
    expect((await call(app, null, 'GET', '/api/auth/config')).json()).toMatchObject({ mode: 'vellicor', localAccount: false, googleLogin: true });
    await call(app, null, 'POST', '/api/test/controls', { authConfig: null });
    expect((await call(app, null, 'GET', '/api/auth/config')).statusCode).toBe(404);
    await call(app, null, 'POST', '/api/test/fail', { path: '/api/conversations', method: 'GET', status: 503, code: 'busy', times: 2 });
    expect((await call(app, w.ada, 'GET', '/api/conversations')).json()).toEqual({ error: 'busy' });
    expect((await call(app, w.ada, 'GET', '/api/conversations')).statusCode).toBe(503);
    expect((await call(app, w.ada, 'GET', '/api/conversations')).statusCode).toBe(200);
    await call(app, null, 'POST', '/api/test/controls', { delayMs: 60 });
    const t = Date.now();
    await call(app, w.ada, 'GET', '/api/me');
    expect(Date.now() - t).toBeGreaterThanOrEqual(50);
    await call(app, null, 'POST', '/api/test/reset');
    expect((await call(app, null, 'GET', '/api/auth/config')).json()).toMatchObject({ mode: 'local' });
  });

  it('keeps the test controls out of a normal start', async () => {
    const app = await testApp({ testMode: false });
    expect((await call(app, null, 'POST', '/api/test/controls', { moderation: false })).statusCode).toBe(404);
    expect((await call(app, null, 'GET', '/api/test/mail')).statusCode).toBe(404);
  });

  it('takes reports and lets admins resolve them, removing the message when asked', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.bruno, 'r', [w.ada, w.chiara]);
    const bad = await post(app, w.bruno, id, 'rude words');
    expect((await call(app, w.chiara, 'POST', `/api/messages/${bad.id}/report`, { reason: 'harassment', note: ' not ok ' })).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'POST', `/api/messages/${bad.id}/report`, { reason: 'spam' })).json()).toEqual({ error: 'cannot_report_self' });
    expect((await call(app, w.chiara, 'POST', `/api/messages/${bad.id}/report`, { reason: 'bored' })).json()).toEqual({ error: 'invalid_report' });
    expect((await call(app, w.chiara, 'POST', `/api/messages/${bad.id}/report`, { reason: 'other', note: 'x'.repeat(501) })).json()).toEqual({ error: 'invalid_report' });
    expect((await call(app, w.chiara, 'POST', `/api/members/${w.bruno.memberId}/report`, { reason: 'spam', note: '' })).statusCode).toBe(204);
    expect((await call(app, w.chiara, 'GET', '/api/reports?status=open&limit=50')).json()).toEqual({ error: 'admin_only' });
    const open = (await call(app, w.ada, 'GET', '/api/reports?status=open&limit=50')).json() as ReportList;
    expect(open.reports).toHaveLength(2);
    const msgReport = open.reports.find((r) => r.targetKind === 'message')!;
    expect(msgReport).toMatchObject({ reason: 'harassment', note: 'not ok', reporter: { name: 'Chiara Rossi' }, targetName: 'Bruno Silva', status: 'open', snapshot: { name: 'Bruno Silva', conversationKind: 'channel', conversationName: 'r', text: 'rude words' } });
    expect((await call(app, w.ada, 'POST', `/api/reports/${msgReport.id}/resolve`, { action: 'nuke' })).json()).toEqual({ error: 'invalid_action' });
    expect((await call(app, w.ada, 'POST', `/api/reports/${msgReport.id}/resolve`, { action: 'remove_message' })).statusCode).toBe(204);
    expect((await call(app, w.ada, 'POST', `/api/reports/${msgReport.id}/resolve`, { action: 'dismiss' })).json()).toEqual({ error: 'already_resolved' });
    const closed = (await call(app, w.ada, 'GET', '/api/reports?status=closed')).json() as ReportList;
    expect(closed.reports.map((r) => r.resolution)).toEqual(['remove_message']);
    expect((await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json()).toEqual({ messages: [], hasMore: false });
  });
});

describe('members, previews and translation', () => {
  it('lists people and agents of the workspace only', async () => {
    const app = await testApp();
    const w = await world(app);
    const dir = (await call(app, w.bruno, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.map((h) => h.handle)).toEqual(['ada', 'bruno', 'chiara']);
    expect(dir.humans[0]).toMatchObject({ memberId: w.ada.memberId, id: w.ada.user.id, kind: 'user', role: 'admin', email: 'ada@example.test' });
    expect(dir.agents).toEqual([]);
  });

  it('answers link previews from fixtures only, and can be switched off', async () => {
    const app = await testApp();
    const w = await world(app);
    const hit = (await call(app, w.ada, 'GET', `/api/link-preview?url=${encodeURIComponent('https://example.com/')}`)).json() as LinkPreviewAnswer;
    expect(hit.preview).toMatchObject({ host: 'example.com', title: 'Example Domain' });
    expect((await call(app, w.ada, 'GET', `/api/link-preview?url=${encodeURIComponent('https://unknown.example/')}`)).json()).toEqual({ preview: null });
    expect((await call(app, w.ada, 'GET', `/api/link-preview?url=${encodeURIComponent('http://127.0.0.1/')}`)).statusCode).toBe(400);
    await call(app, null, 'POST', '/api/test/controls', { linkPreviews: false });
    const off = await call(app, w.ada, 'GET', `/api/link-preview?url=${encodeURIComponent('https://example.com/')}`);
    expect(off.json()).toEqual({ error: 'link_preview_disabled' });
  });

  it.each([
    ['https://images.example.org/cards/harbor.png', 200],
    ['https://unknown.example.org/x.png', 404],
    ['http://images.example.org/cards/harbor.png', 400],
    ['https://localhost/x.png', 400],
    ['https://10.0.0.1/x.png', 400],
    ['https://images.example.org:8443/cards/harbor.png', 400],
  ])('image proxy for %s answers %i', async (url, status) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.ada, 'GET', `/api/image-proxy?url=${encodeURIComponent(url)}`, undefined, { origin: 'larkspin://localhost' });
    expect(res.statusCode).toBe(status);
    expect(res.headers['access-control-allow-origin']).toBe('larkspin://localhost');
    if (status === 200) expect(res.headers['content-type']).toBe('image/png');
    expect((await call(app, null, 'GET', `/api/image-proxy?url=${encodeURIComponent(url)}`)).statusCode).toBe(401);
  });

  it.each([
    ['ok', 'ko', 200, { text: '안녕하세요 팀', source: 'en', same: false }],
    ['ok', 'en', 200, { text: 'Hello team', source: 'en', same: true }],
    ['ok', 'xx', 422, { error: 'translate_unavailable' }],
    ['busy', 'ko', 503, { error: 'translate_busy' }],
    ['credit', 'ko', 402, { error: 'translate_credit_required' }],
    ['unavailable', 'ko', 503, { error: 'translate_unavailable' }],
  ])('translation in mode %s to %s', async (mode, target, status, body) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 't', [w.bruno]);
    const m = await post(app, w.ada, id, 'Hello team');
    await call(app, null, 'POST', '/api/test/controls', { translation: mode });
    const res = await call(app, w.bruno, 'POST', `/api/messages/${m.id}/translate`, { target });
    expect(res.statusCode).toBe(status);
    expect(res.json()).toEqual(body);
  });
});
