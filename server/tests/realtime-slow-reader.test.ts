import { get, type IncomingMessage } from 'node:http';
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

/** A server-sent events reader on a plain HTTP response, which a test can pause and resume. */
class StreamReader {
  text = '';
  ended = false;
  private waiters: (() => void)[] = [];

  constructor(readonly res: IncomingMessage) {
    res.setEncoding('utf8');
    res.on('data', (chunk: string) => {
      this.text += chunk;
      this.wake();
    });
    res.on('end', () => {
      this.ended = true;
      this.wake();
    });
  }

  /** The complete messages so far (the text after the last blank line is still arriving). */
  events(): Ev[] {
    return this.text
      .split('\n\n')
      .slice(0, -1)
      .filter((b) => b.startsWith('data: '))
      .map((b) => ({ ...(JSON.parse(b.slice(6)) as Ev), binary: false }));
  }

  private wake() {
    const w = this.waiters;
    this.waiters = [];
    w.forEach((f) => f());
  }

  /** Waits until `done` holds or the stream ends. */
  async until(done: () => boolean, timeoutMs: number): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!done() && !this.ended) {
      if (Date.now() > deadline) throw new Error(`stream: ${this.text.slice(-300)}`);
      await new Promise<void>((r) => {
        const t = setTimeout(r, Math.max(1, deadline - Date.now()));
        this.waiters.push(() => {
          clearTimeout(t);
          r();
        });
      });
    }
  }
}

describe('a server-sent events reader that stops reading', () => {
  it('gets every message, or a bye with 1013 after every one it was sent and the rest by resuming', async () => {
    const app = await testApp({ realtimeMaxBacklogBytes: 256 * 1024, eventLogSize: 720 });
    const w = await world(app);
    const id = await channel(app, w.ada, 'busy', [w.bruno]);
    const base = await app.listen({ host: '127.0.0.1', port: 0 });
    const streams: StreamReader[] = [];
    const stream = async (extra = '') => {
      const t = ((await call(app, w.bruno, 'POST', '/api/auth/ws-ticket')).json() as { ticket: string }).ticket;
      const res = await new Promise<IncomingMessage>((resolve) => get(`${base}/events/stream?ticket=${t}${extra}`, { headers: { accept: 'text/event-stream' } }, resolve));
      const s = new StreamReader(res);
      streams.push(s);
      await s.until(() => s.text.includes('"hello"'), 5000);
      return s;
    };
    try {
      const paused = await stream();
      paused.res.pause();
      const count = 700;
      const filler = 'x'.repeat(20_000);
      for (let i = 0; i < count; i++) await post(app, w.ada, id, `m${i} ${filler}`);
      paused.res.resume();
      const all = Array.from({ length: count }, (_, i) => `m${i}`);
      await paused.until(() => bodies(paused.events()).length === count, 15_000);
      const got = bodies(paused.events());
      if (got.length === count) {
        expect(got).toEqual(all);
        return;
      }
      expect(paused.ended).toBe(true);
      expect(paused.events().at(-1)).toMatchObject({ type: 'bye', code: 1013 });
      const last = paused.events().filter((e) => e.type === 'message.new').at(-1)!;
      const again = await stream(`&cursor=${last._c}`);
      await again.until(() => again.text.includes('"resume.ok"'), 15_000);
      expect([...got, ...bodies(again.events())]).toEqual(all);
    } finally {
      for (const s of streams) s.res.destroy();
    }
  }, 60_000);
});
