import type { FastifyInstance } from 'fastify';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, channel, post, testApp, world, type Person } from './helper.js';
import { connect, type Client, type Ev } from './realtime-client.js';

const clients: Client[] = [];
afterEach(async () => {
  vi.useRealTimers();
  for (const c of clients.splice(0)) if (c.closeCode === null) await c.close();
});

async function open(app: FastifyInstance, base: string, who: Person, extra = ''): Promise<Client> {
  const t = ((await call(app, who, 'POST', '/api/auth/ws-ticket')).json() as { ticket: string }).ticket;
  const c = await connect(`${base}/events?ticket=${encodeURIComponent(t)}${extra}`);
  clients.push(c);
  await c.waitFor('hello');
  return c;
}

const bodies = (events: Ev[]) => events.filter((e) => e.type === 'message.new').map((e) => (e.message as { bodyMd: string }).bodyMd.split(' ')[0]);

describe('a reader that stops reading while messages are published', () => {
  it.each([
    // Under the backlog limit: every message arrives once the reader reads again.
    ['a few short messages', 20, 100, false],
    // Far over it and over what the system's socket buffers hold, and over half the replay log:
    // the reader is closed, and stays away longer than a WebSocket closing handshake is allowed.
    ['many long messages', 700, 20_000, true],
  ])('%s: it gets every one, late or by resuming from its cursor after a 1013 close', async (_name, count, size, closes) => {
    // The log holds every message of the test, so the reader can resume from wherever it was closed.
    const app = await testApp({ realtimeMaxBacklogBytes: 256 * 1024, eventLogSize: 720 });
    const w = await world(app);
    const id = await channel(app, w.ada, 'busy', [w.bruno]);
    const base = (await app.listen({ host: '127.0.0.1', port: 0 })).replace(/^http/, 'ws');
    const reading = await open(app, base, w.ada);
    const paused = await open(app, base, w.bruno);
    paused.ws.pause();
    // Fake timeouts only: sockets and the database run as ever, a pause of a minute takes no time.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const filler = 'x'.repeat(size);
    for (let i = 0; i < count; i++) await post(app, w.ada, id, `m${i} ${filler}`);
    vi.advanceTimersByTime(60_000);
    vi.useRealTimers();
    const all = Array.from({ length: count }, (_, i) => `m${i}`);
    await reading.waitFor('message.new', count, 15_000);
    expect(bodies(reading.events)).toEqual(all);

    paused.ws.resume();
    const ended = await Promise.race([paused.waitFor('message.new', count, 15_000).then(() => null), paused.closed]);
    if (!closes) {
      expect(ended).toBeNull();
      expect(bodies(paused.events)).toEqual(all);
      return;
    }
    expect(ended).toBe(1013);
    const before = paused.events.filter((e) => e.type === 'message.new');
    expect(before.length).toBeLessThan(count);
    // Resuming from the last cursor it saw brings the rest, each once and in order.
    const again = await open(app, base, w.bruno, `&cursor=${before.at(-1)!._c}`);
    const [ok] = await again.waitFor('resume.ok', 1, 15_000);
    expect(ok).toMatchObject({ cursor: app.hub.head() });
    expect([...bodies(before), ...bodies(again.events)]).toEqual(all);
  }, 60_000);
});
