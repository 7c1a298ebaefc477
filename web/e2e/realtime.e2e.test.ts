// The page's realtime connection in a real browser: it resumes from its
// cursor after the server drops it, without losing what was sent meanwhile,
// and resyncs (refreshing what it shows) after a server restart.
import type { Page, WebSocket } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, signInByPassword, TestServer } from './harness';

// JSON text frames, so the test can read what the page receives.
const server = new TestServer({ TIDEWREN_REALTIME_FORMAT: 'json' });
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

interface Socket {
  url: string;
  frames: Record<string, unknown>[];
  closed: boolean;
}
const sockets: Socket[] = [];

function track(ws: WebSocket): void {
  if (!ws.url().includes('/events')) return;
  const entry: Socket = { url: ws.url(), frames: [], closed: false };
  sockets.push(entry);
  ws.on('framereceived', (frame) => {
    if (typeof frame.payload !== 'string') return;
    try {
      entry.frames.push(JSON.parse(frame.payload) as Record<string, unknown>);
    } catch {
      // Not a JSON frame.
    }
  });
  ws.on('close', () => (entry.closed = true));
}

async function until<T>(what: string, probe: () => T | undefined | null | false, ms = 30_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const typeSeen = (socket: Socket, type: string, extra: (f: Record<string, unknown>) => boolean = () => true) =>
  socket.frames.find((f) => f.type === type && extra(f));

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  page.on('websocket', track);
  await signInByPassword(page, server.origin);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

async function publish(n: number): Promise<void> {
  const me = (await page.evaluate(async () => (await fetch('/api/me')).json())) as { workspaceId: string };
  await server.control('/publish', { event: { type: 'test.ping', n }, audience: { workspaceId: me.workspaceId } });
}

describe('the realtime connection in a browser', () => {
  it('connects once signed in, resumes from its cursor after a drop and receives what was sent meanwhile', async () => {
    const first = await until('the first connection', () => sockets[0]);
    await until('hello', () => typeSeen(first, 'hello'));
    await publish(1);
    const ping = await until('the first event', () => typeSeen(first, 'test.ping', (f) => f.n === 1));
    expect(typeof ping._c).toBe('string');

    const count = sockets.length;
    await server.control('/realtime/drop');
    await publish(2);
    const second = await until('a new connection', () => sockets[count]);
    // The page resumes from the last event it received before the drop: the
    // ping, or an event of its own screens that came after it.
    const last = [...first.frames].reverse().find((f) => typeof f._c === 'string');
    expect(new URL(second.url).searchParams.get('cursor')).toBe(last?._c);
    await until('the resume', () => typeSeen(second, 'resume.ok'));
    await until('the event sent during the gap', () => typeSeen(second, 'test.ping', (f) => f.n === 2));
    expect(typeSeen(second, 'resume.resync')).toBeUndefined();
  });

  it('resyncs after a server restart and refreshes the signed-in user', async () => {
    const count = sockets.length;
    let meFetches = 0;
    page.on('request', (req) => {
      if (new URL(req.url()).pathname === '/api/me') meFetches++;
    });
    await server.restart();
    const next = await until('a connection after the restart', () => sockets.slice(count).find((s) => typeSeen(s, 'hello')), 60_000);
    await until('the resync', () => typeSeen(next, 'resume.resync'));
    await until('a refresh of the user record', () => meFetches > 0);
    // Still signed in, and live: an event published now arrives.
    await page.getByRole('button', { name: 'Account · @ada' }).waitFor();
    await publish(3);
    await until('an event after the restart', () => typeSeen(next, 'test.ping', (f) => f.n === 3));
  });
});
