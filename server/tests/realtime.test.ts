import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterEach, describe, expect, it } from 'vitest';
import { buildApp } from '../src/app.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';
import { connect, type Client } from './realtime-client.js';

const clients: Client[] = [];
afterEach(async () => {
  for (const c of clients.splice(0)) if (c.closeCode === null) await c.close();
});

async function listen(app: FastifyInstance): Promise<string> {
  const address = await app.listen({ host: '127.0.0.1', port: 0 });
  return address.replace(/^http/, 'ws');
}

async function ticket(app: FastifyInstance, who: Person): Promise<string> {
  const res = await call(app, who, 'POST', '/api/auth/ws-ticket');
  expect(res.statusCode).toBe(200);
  return (res.json() as { ticket: string }).ticket;
}

async function open(app: FastifyInstance, base: string, who: Person, extra = ''): Promise<Client> {
  const c = await connect(`${base}/events?ticket=${encodeURIComponent(await ticket(app, who))}${extra}`);
  clients.push(c);
  await c.waitFor('hello');
  return c;
}

describe('realtime over WebSocket', () => {
  it('greets with hello listing every readable conversation, then delivers binary events with cursors', async () => {
    const app = await testApp();
    const w = await world(app);
    const a = await channel(app, w.ada, 'one', [w.bruno]);
    const b = await channel(app, w.ada, 'two');
    const base = await listen(app);
    const ada = await open(app, base, w.ada);
    const [hello] = await ada.waitFor('hello');
    expect(ada.events[0]!.type).toBe('hello');
    expect(hello).toMatchObject({ memberId: w.ada.memberId, userId: w.ada.user.id, subscribedConversations: [a, b], binary: true });
    const rt = hello!.rt as { v: number; resume: number; workspaceId: string; cursor: string };
    expect(rt).toMatchObject({ v: 1, resume: 1, workspaceId: w.workspaceId });
    expect(rt.cursor).toMatch(/^\d+-\d+$/);
    const sent = await post(app, w.bruno, a, 'hello there');
    const [ev] = await ada.waitFor('message.new');
    expect(ev!.binary).toBe(true);
    expect(ev!.conversationId).toBe(a);
    expect(ev!.message).toMatchObject({ id: sent.id, seq: 1, bodyMd: 'hello there', memberId: w.bruno.memberId });
    const [epoch, seq] = rt.cursor.split('-').map(Number);
    expect(ev!._c).toBe(`${epoch}-${seq! + 1}`);
  });

  it('closes with 4401 for a reused, an unknown or a missing ticket, after accepting the upgrade', async () => {
    const app = await testApp();
    const w = await world(app);
    const base = await listen(app);
    const t = await ticket(app, w.ada);
    const first = await connect(`${base}/events?ticket=${t}`);
    clients.push(first);
    await first.waitFor('hello');
    for (const url of [`${base}/events?ticket=${t}`, `${base}/events?ticket=nope`, `${base}/events`]) {
      const c = await connect(url);
      expect(await c.closed).toBe(4401);
      expect(c.events).toEqual([]);
    }
  });

  it('resumes after a dropped connection: each missed event once, in order, then resume.ok', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'resume', [w.bruno]);
    const base = await listen(app);
    const first = await open(app, base, w.ada);
    const seed = await post(app, w.bruno, id, 'seen');
    const [seen] = await first.waitFor('message.new');
    const cursor = seen!._c!;
    await first.close();
    const m1 = await post(app, w.bruno, id, 'missed 1');
    await call(app, w.bruno, 'POST', `/api/messages/${seed.id}/reactions`, { emoji: '👍' });
    const m2 = await post(app, w.bruno, id, 'missed 2');
    await call(app, w.bruno, 'PATCH', `/api/messages/${m2.id}`, { bodyMd: 'missed 2, edited' });
    const again = await open(app, base, w.ada, `&cursor=${cursor}`);
    const [ok] = await again.waitFor('resume.ok');
    const logged = again.logged();
    expect(logged.map((e) => e.type)).toEqual(['hello', 'message.new', 'reaction.toggled', 'message.new', 'message.edited', 'resume.ok']);
    expect(logged.slice(1, 5).map((e) => (e.message as { id?: string } | undefined)?.id ?? e.messageId)).toEqual([m1.id, seed.id, m2.id, m2.id]);
    const cursors = logged.slice(1, 5).map((e) => Number(e._c!.split('-')[1]));
    expect(cursors).toEqual([...cursors].sort((x, y) => x - y));
    expect(new Set(cursors).size).toBe(4);
    expect(ok).toMatchObject({ replayed: 4 });
    expect(ok!.cursor).toBe(logged[4]!._c);
    // Live events continue after the replay, with higher cursors.
    await post(app, w.bruno, id, 'live');
    const live = (await again.waitFor('message.new', 3)).at(-1)!;
    expect(Number(live._c!.split('-')[1])).toBeGreaterThan(cursors.at(-1)!);
  });

  it.each([
    ['a malformed cursor', 'x-1', 'bad_cursor'],
    ['a cursor ahead of the head', '{epoch}-999', 'ahead'],
    ['a cursor of another epoch', '1-0', 'epoch'],
  ])('answers resume.resync with the head for %s', async (_n, cursor, reason) => {
    const app = await testApp({ epoch: 7 });
    const w = await world(app);
    const base = await listen(app);
    const c = await open(app, base, w.ada, `&cursor=${cursor.replace('{epoch}', '7')}`);
    const [resync] = await c.waitFor('resume.resync');
    expect(resync).toMatchObject({ reason, cursor: app.hub.head() });
    expect(c.logged().map((e) => e.type)).toEqual(['hello', 'resume.resync']);
  });

  it('answers resume.resync when the cursor fell out of the bounded log', async () => {
    const app = await testApp({ eventLogSize: 2 });
    const w = await world(app);
    const id = await channel(app, w.ada, 'small');
    const base = await listen(app);
    const old = app.hub.head();
    for (let i = 0; i < 4; i++) await post(app, w.ada, id, `n${i}`);
    const c = await open(app, base, w.ada, `&cursor=${old}`);
    const [resync] = await c.waitFor('resume.resync');
    expect(resync).toMatchObject({ reason: 'expired', cursor: app.hub.head() });
  });

  it('answers resume.resync once the history is forgotten, and resumes from the head after that', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'forgetful');
    const base = await listen(app);
    const old = app.hub.head();
    await post(app, w.ada, id, 'before');
    const forgot = await app.inject({ method: 'POST', url: '/api/test/realtime/forget' });
    expect(forgot.statusCode).toBe(204);
    const c = await open(app, base, w.ada, `&cursor=${old}`);
    const [resync] = await c.waitFor('resume.resync');
    expect(resync).toMatchObject({ reason: 'expired', cursor: app.hub.head() });
    const fresh = await open(app, base, w.ada, `&cursor=${app.hub.head()}`);
    await fresh.waitFor('resume.ok');
  });

  it('answers resume.resync after a restart, and delivers the new epoch afterwards', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tidewren-rt-'));
    try {
      const dbPath = join(dir, 'db.sqlite');
      const first = await buildApp({ dbPath, testMode: true, agentDelayMs: -1, pingIntervalMs: 0 });
      const w = await world(first);
      const id = await channel(first, w.ada, 'persist');
      await post(first, w.ada, id, 'before');
      const cursor = first.hub.head();
      await first.close();
      const second = await buildApp({ dbPath, testMode: true, agentDelayMs: -1, pingIntervalMs: 0 });
      try {
        expect(second.hub.epoch).toBe(first.hub.epoch + 1);
        const base = await listen(second);
        const c = await open(second, base, w.ada, `&cursor=${cursor}`);
        const [resync] = await c.waitFor('resume.resync');
        expect(resync).toMatchObject({ reason: 'epoch', cursor: second.hub.head() });
        await post(second, w.ada, id, 'after');
        const [ev] = await c.waitFor('message.new');
        expect(ev!._c!.startsWith(`${second.hub.epoch}-`)).toBe(true);
        await c.close();
      } finally {
        await second.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('sends conversation.read only to the reader, and typing only to the others, once per burst', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'reads', [w.bruno]);
    const base = await listen(app);
    const ada = await open(app, base, w.ada);
    const ada2 = await open(app, base, w.ada);
    const bruno = await open(app, base, w.bruno);
    await call(app, w.ada, 'POST', `/api/conversations/${id}/read`);
    await call(app, w.ada, 'POST', `/api/conversations/${id}/typing`);
    // A burst of keystrokes is one typing event.
    await call(app, w.ada, 'POST', `/api/conversations/${id}/typing`);
    await post(app, w.ada, id, 'marker');
    for (const c of [ada, ada2, bruno]) await c.waitFor('message.new');
    expect(ada.logged().map((e) => e.type)).toEqual(['hello', 'conversation.read', 'message.new']);
    expect(ada2.logged().map((e) => e.type)).toEqual(['hello', 'conversation.read', 'message.new']);
    expect(bruno.logged().map((e) => e.type)).toEqual(['hello', 'typing', 'message.new']);
    expect(ada.logged()[1]).toMatchObject({ conversationId: id, memberId: w.ada.memberId });
  });

  it('subscribes idempotently and only to conversations the member may read', async () => {
    const app = await testApp();
    const w = await world(app);
    const secret = await channel(app, w.ada, 'secret');
    const base = await listen(app);
    const chiara = await open(app, base, w.chiara);
    for (let i = 0; i < 3; i++) chiara.send({ type: 'subscribe', conversationId: secret });
    chiara.ws.send(Buffer.from([1, 2, 3]));
    chiara.send({ type: 'nonsense' });
    await post(app, w.ada, secret, 'not for chiara');
    // Chiara joins: her open connection follows at once, without a subscribe.
    await call(app, w.ada, 'POST', `/api/conversations/${secret}/members`, { memberIds: [w.chiara.memberId] });
    await post(app, w.ada, secret, 'now for chiara');
    const [joined] = await chiara.waitFor('conversation.new');
    expect(joined).toMatchObject({ conversationId: secret, binary: false });
    const [ev] = await chiara.waitFor('message.new');
    expect((ev!.message as { bodyMd: string }).bodyMd).toBe('now for chiara');
    expect(chiara.logged().filter((e) => e.type === 'message.new')).toHaveLength(1);
  });

  it('tells the other member of a new direct conversation, and subscribes them to it', async () => {
    const app = await testApp();
    const w = await world(app);
    const base = await listen(app);
    const ada = await open(app, base, w.ada);
    const dm = (await call(app, w.bruno, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.ada.memberId] })).json() as { id: string };
    await post(app, w.bruno, dm.id, 'first words');
    await ada.waitFor('notification.new');
    expect(ada.logged().slice(1).map((e) => [e.type, e.conversationId])).toEqual([
      ['conversation.new', dm.id],
      ['message.new', dm.id],
      ['notification.new', undefined],
    ]);
  });

  it('sends everything as JSON text, or everything in the generic body, when asked', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'forms');
    const base = await listen(app);
    for (const format of ['json', 'generic'] as const) {
      const c = await open(app, base, w.ada, `&format=${format}`);
      await post(app, w.ada, id, format);
      await call(app, w.ada, 'POST', '/api/test/publish', { event: { type: 'task.deleted', taskId: 't1' }, audience: { workspaceId: w.workspaceId } });
      await c.waitFor('task.deleted');
      const evs = c.logged();
      expect(evs.every((e) => e.binary === (format === 'generic'))).toBe(true);
      expect(evs.find((e) => e.type === 'message.new')!.message).toMatchObject({ bodyMd: format, parentId: null, attachmentsJson: [] });
      await c.close();
    }
  });

  it('pings at the configured interval', async () => {
    const app = await testApp({ pingIntervalMs: 40 });
    const w = await world(app);
    const base = await listen(app);
    const c = await open(app, base, w.ada);
    const pings = await c.waitFor('ping', 2);
    expect(pings[0]!._c).toBeUndefined();
  });

  it('closes the connections of a session that signs out with 4401', async () => {
    const app = await testApp();
    const w = await world(app);
    const base = await listen(app);
    const c = await open(app, base, w.ada);
    await call(app, w.ada, 'POST', '/api/auth/logout');
    expect(await c.closed).toBe(4401);
  });

  it('refuses a cookie session from a foreign origin', async () => {
    const app = await testApp();
    await world(app);
    const login = await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: 'correct horse battery', session: 'cookie' });
    const cookie = String(login.headers['set-cookie']).split(';')[0]!;
    const base = await listen(app);
    const evil = await connect(`${base}/events`, { cookie, origin: 'https://evil.example' });
    expect(await evil.closed).toBe(4401);
    const own = await connect(`${base}/events`, { cookie, origin: base.replace(/^ws/, 'http') });
    clients.push(own);
    await own.waitFor('hello');
  });
});

describe('realtime over server-sent events', () => {
  async function stream(url: string, headers: Record<string, string>) {
    const ctl = new AbortController();
    const res = await fetch(url, { headers: { accept: 'text/event-stream', ...headers }, signal: ctl.signal });
    const reader = res.body!.getReader();
    const decoder = new TextDecoder();
    let text = '';
    return {
      res,
      ctl,
      async until(pred: (t: string) => boolean, timeoutMs = 3000) {
        const deadline = Date.now() + timeoutMs;
        while (!pred(text)) {
          if (Date.now() > deadline) throw new Error(`stream: ${text}`);
          const { value, done } = await reader.read();
          if (done) break;
          text += decoder.decode(value, { stream: true });
        }
        return text;
      },
    };
  }

  it('frames JSON events as data lines, with CORS, and ends with a bye on sign-out', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'sse');
    const base = (await listen(app)).replace(/^ws/, 'http');
    const t = await ticket(app, w.ada);
    const s = await stream(`${base}/events/stream?ticket=${t}`, { origin: 'larkspin://localhost' });
    expect(s.res.status).toBe(200);
    expect(s.res.headers.get('content-type')).toContain('text/event-stream');
    expect(s.res.headers.get('access-control-allow-origin')).toBe('larkspin://localhost');
    await s.until((x) => x.includes('"hello"'));
    await post(app, w.ada, id, 'over sse');
    const text = await s.until((x) => x.includes('message.new'));
    const blocks = text.split('\n\n').filter(Boolean);
    for (const b of blocks) expect(b).toMatch(/^data: \{.*\}$/);
    const events = blocks.map((b) => JSON.parse(b.slice(6)) as { type: string; _c?: string; subscribedConversations?: string[] });
    expect(events[0]).toMatchObject({ type: 'hello', subscribedConversations: [id] });
    const msg = events.find((e) => e.type === 'message.new')!;
    expect(msg._c).toMatch(/^\d+-\d+$/);
    await call(app, w.ada, 'POST', '/api/auth/logout');
    const end = await s.until((x) => x.includes('"bye"'));
    expect(end.endsWith('data: {"type":"bye","code":4401}\n\n')).toBe(true);
  });

  it('answers 401 to a refused session', async () => {
    const app = await testApp();
    await world(app);
    const base = (await listen(app)).replace(/^ws/, 'http');
    const res = await fetch(`${base}/events/stream?ticket=unknown`, { headers: { origin: 'larkspin://localhost' } });
    expect(res.status).toBe(401);
    expect(res.headers.get('access-control-allow-origin')).toBe('larkspin://localhost');
  });
});

describe('presence', () => {
  it('tells a new connection who is online, and the others when someone comes and goes', async () => {
    const app = await testApp();
    const w = await world(app);
    const base = await listen(app);
    const ada = await open(app, base, w.ada);
    const bruno = await open(app, base, w.bruno);
    const greeting = bruno.events.filter((e) => e.type === 'presence.update').map((e) => e.memberId);
    expect(new Set(greeting)).toEqual(new Set([w.ada.memberId, w.bruno.memberId]));
    // Ada hears of herself (the greeting and her own arrival), then of Bruno.
    const [online] = await ada.waitFor('presence.update', 3);
    expect(ada.events.filter((e) => e.type === 'presence.update').map((e) => [e.memberId, e.status])).toContainEqual([w.bruno.memberId, 1]);
    expect(online!._c).toBeUndefined();
    await bruno.close();
    await ada.waitFor('presence.update', 4);
    expect(ada.events.filter((e) => e.type === 'presence.update').at(-1)).toMatchObject({ memberId: w.bruno.memberId, status: 6 });
    // Zed's workspace hears nothing of it.
    const zed = await open(app, base, w.zed);
    expect(new Set(zed.events.filter((e) => e.type === 'presence.update').map((e) => e.memberId))).toEqual(new Set([w.zed.memberId]));
  });
});

describe('dropping and stopping', () => {
  it('drops every connection on request in test mode and resumes them over both transports', async () => {
    const app = await testApp({ pingIntervalMs: 30 });
    const w = await world(app);
    const id = await channel(app, w.ada, 'drop');
    const base = await listen(app);
    const c = await open(app, base, w.ada);
    await post(app, w.ada, id, 'before');
    const [seen] = await c.waitFor('message.new');
    await call(app, null, 'POST', '/api/test/realtime/drop');
    expect(await c.closed).toBe(1012);
    await post(app, w.ada, id, 'while away');
    const sse = await fetch(`${base.replace(/^ws/, 'http')}/events/stream?ticket=${await ticket(app, w.ada)}&cursor=${seen!._c}`);
    const reader = sse.body!.getReader();
    let text = '';
    while (!text.includes('resume.ok')) text += new TextDecoder().decode((await reader.read()).value);
    const types = text.split('\n\n').filter(Boolean).map((b) => (JSON.parse(b.slice(6)) as { type: string }).type);
    // Heartbeats (every 30 ms here) may fall anywhere in the stream, even in the chunk that ends the replay.
    const quiet = new Set(['presence.update', 'agent.runs.snapshot', 'ping']);
    expect(types.filter((t) => !quiet.has(t))).toEqual(['hello', 'message.new', 'resume.ok']);
    // Pings go on after a drop.
    while (!text.includes('"ping"')) text += new TextDecoder().decode((await reader.read()).value);
    await reader.cancel();
  });

  it('closes connections with 1001 when the server stops', async () => {
    const app = await testApp();
    const w = await world(app);
    const base = await listen(app);
    const c = await connect(`${base}/events?ticket=${await ticket(app, w.ada)}`);
    await c.waitFor('hello');
    await app.close();
    expect(await c.closed).toBe(1001);
  });
});

describe('events of the REST changes', () => {
  it('publishes reactions, pins, edits, deletions and notifications as the page expects them', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'events', [w.bruno]);
    const base = await listen(app);
    const bruno = await open(app, base, w.bruno);
    const m = await post(app, w.ada, id, 'ping @bruno');
    await call(app, w.ada, 'POST', `/api/messages/${m.id}/reactions`, { emoji: '🎉' });
    await call(app, w.ada, 'POST', `/api/messages/${m.id}/reactions`, { emoji: '🎉' });
    await call(app, w.ada, 'POST', `/api/messages/${m.id}/pin`, {});
    await call(app, w.ada, 'POST', `/api/messages/${m.id}/pin`, {});
    await call(app, w.ada, 'PATCH', `/api/messages/${m.id}`, { bodyMd: 'pong @bruno' });
    const [n] = await bruno.waitFor('notification.new');
    await call(app, w.bruno, 'POST', `/api/notifications/${(n!.notification as { id: string }).id}/read`);
    await call(app, w.ada, 'DELETE', `/api/messages/${m.id}`);
    await bruno.waitFor('message.deleted');
    const evs = bruno.logged().slice(1);
    expect(evs.map((e) => [e.type, e.binary])).toEqual([
      ['message.new', true],
      ['notification.new', false],
      ['reaction.toggled', true],
      ['reaction.toggled', true],
      ['message.pinned', false],
      ['message.pinned', false],
      ['message.edited', true],
      ['notification.read', false],
      ['message.deleted', true],
    ]);
    expect(evs[2]).toMatchObject({ messageId: m.id, memberId: w.ada.memberId, emoji: '🎉', added: 1 });
    expect(evs[3]!.added).toBeUndefined();
    expect(evs[4]).toMatchObject({ conversationId: id, messageId: m.id, memberId: w.ada.memberId });
    expect(typeof evs[4]!.pinnedAt).toBe('string');
    expect(evs[5]).toMatchObject({ messageId: m.id, pinnedAt: null, memberId: null });
    expect(evs[6]).toMatchObject({ messageId: m.id, bodyMd: 'pong @bruno' });
    expect(evs[1]!.notification).toMatchObject({ kind: 'mention', conversationId: id, readAt: null });
    expect(evs[7]).toMatchObject({ notificationId: (n!.notification as { id: string }).id });
    const cursors = evs.map((e) => Number(e._c!.split('-')[1]));
    expect(cursors.every((c, i) => i === 0 || c > cursors[i - 1]!)).toBe(true);
  });
});
