// @vitest-environment node
// The page's realtime bus against the substitute server on loopback: a token
// session fetches its tickets, resumes from its cursor after the server drops
// the connection, and resyncs after a server restart.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import { buildApp } from '../../server/src/app';
import { createUser, createWorkspace } from '../../server/src/services/accounts';
import { openSession } from '../../server/src/services/principal';
import { setServerOrigin } from '../src/shared/api/server-origin';
import { setTokenStore } from '../src/shared/api/token-store';
import type { BusEvent } from '../src/shared/realtime/bus-event';
import { RealtimeBus, ticketUrl, type BusDeps } from '../src/shared/realtime/bus';
import type { SocketLike } from '../src/shared/realtime/socket';
import { SseSocket } from '../src/shared/realtime/sse';

let dir = '';
let app: FastifyInstance | null = null;
let port = 0;
let token = '';
let workspaceId = '';

async function start(): Promise<void> {
  app = await buildApp({ dbPath: join(dir, 'chat.db'), testMode: true, agentDelayMs: -1, pingIntervalMs: 0, logger: false });
  const address = await app.listen({ host: '127.0.0.1', port });
  port = Number(new URL(address).port);
}

async function stop(): Promise<void> {
  await app?.close();
  app = null;
}

async function publish(event: Record<string, unknown>): Promise<string> {
  const res = await fetch(`http://127.0.0.1:${port}/api/test/publish`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ event, audience: { workspaceId } }),
  });
  expect(res.status).toBe(200);
  return ((await res.json()) as { cursor: string }).cursor;
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tidewren-live-'));
  await start();
  const user = await createUser(app!, { email: 'ada@example.test', name: 'Ada', handle: 'ada', password: 'a long password', verified: true });
  workspaceId = createWorkspace(app!, user, 'Harbor');
  token = openSession(app!.db, user.id, 'token', Date.now());
});

afterAll(async () => {
  await stop();
  rmSync(dir, { recursive: true, force: true });
});

let bus: RealtimeBus | null = null;
afterEach(() => {
  bus?.disconnect();
  bus = null;
  vi.unstubAllGlobals();
});

function liveBus(random: { value: number }, transport: 'ws' | 'sse' = 'ws') {
  // Inside the shell: a token session whose tickets come from the server.
  vi.stubGlobal('__LARKSPIN__', {});
  expect(setServerOrigin(`http://127.0.0.1:${port}`)).toBe(true);
  let stored: string | null = token;
  setTokenStore({ get: () => stored, set: (t) => (stored = t), clear: () => (stored = null) });
  const urls: string[] = [];
  const deps: BusDeps = {
    url: ticketUrl,
    transport,
    createSseSocket: (url) => {
      urls.push(url);
      return new SseSocket(url);
    },
    createSocket: (url) => {
      urls.push(url);
      const ws = new WebSocket(url);
      ws.binaryType = 'arraybuffer';
      return ws as unknown as SocketLike;
    },
    random: () => random.value,
    now: Date.now,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    onOnline: () => () => undefined,
  };
  const events: BusEvent[] = [];
  const waiters: (() => void)[] = [];
  bus = new RealtimeBus(deps);
  bus.on((e) => {
    events.push(e);
    waiters.splice(0).forEach((w) => w());
  });
  const waitFor = async (test: (events: BusEvent[]) => boolean, what: string) => {
    const deadline = Date.now() + 10_000;
    while (!test(events)) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; got ${events.map((e) => e.type).join(', ')}`);
      await new Promise<void>((resolve) => {
        waiters.push(resolve);
        setTimeout(resolve, 50);
      });
    }
  };
  return { bus, events, urls, waitFor };
}

const count = (events: BusEvent[], type: string) => events.filter((e) => e.type === type).length;

describe('realtime against the substitute server', () => {
  it('resumes after the server drops the connection: each missed event once, in order', async () => {
    const random = { value: 0 };
    const { bus, events, urls, waitFor } = liveBus(random);
    bus.connect();
    await waitFor((e) => count(e, 'hello') === 1, 'hello');
    expect(urls[0]).toMatch(/^ws:\/\/127\.0\.0\.1:\d+\/events\?ticket=[^&]+$/);
    const first = await publish({ type: 'task.deleted', taskId: 't0' });
    await waitFor((e) => e.some((x) => x.taskId === 't0'), 't0');
    expect(events.find((e) => e.taskId === 't0')!._c).toBe(first);

    // Half a second of back-off gives room to publish while the page is away.
    random.value = 0.999;
    const drop = await fetch(`http://127.0.0.1:${port}/api/test/realtime/drop`, { method: 'POST' });
    expect(drop.status).toBe(204);
    await publish({ type: 'task.deleted', taskId: 't1' });
    await publish({ type: 'task.deleted', taskId: 't2' });
    await waitFor((e) => count(e, 'bus.resumed') === 1, 'bus.resumed');
    await publish({ type: 'task.deleted', taskId: 't3' });
    await waitFor((e) => e.some((x) => x.taskId === 't3'), 't3');

    expect(urls[1]).toMatch(new RegExp(`\\?ticket=[^&]+&cursor=${first}$`));
    expect(events.filter((e) => e.type === 'task.deleted').map((e) => e.taskId)).toEqual(['t0', 't1', 't2', 't3']);
    expect(events.find((e) => e.type === 'bus.resumed')).toEqual({ type: 'bus.resumed', replayed: 2 });
    expect(count(events, 'bus.resynced')).toBe(0);
  });

  it('resyncs after a server restart and keeps delivering the new epoch', async () => {
    const random = { value: 0.999 };
    const { bus, events, waitFor } = liveBus(random);
    bus.connect();
    await waitFor((e) => count(e, 'hello') === 1, 'hello');
    const before = await publish({ type: 'goal.deleted', goalId: 'g0' });
    await waitFor((e) => e.some((x) => x.goalId === 'g0'), 'g0');
    await stop();
    await start();
    await waitFor((e) => count(e, 'bus.resynced') === 1, 'bus.resynced');
    const after = await publish({ type: 'goal.deleted', goalId: 'g1' });
    await waitFor((e) => e.some((x) => x.goalId === 'g1'), 'g1');
    // The new epoch's cursors are greater, so nothing of it is dropped as old.
    expect(Number(after.split('-')[0])).toBeGreaterThan(Number(before.split('-')[0]));
    expect(count(events, 'bus.resumed')).toBe(0);
    const resynced = events.find((e) => e.type === 'bus.resynced');
    expect(resynced?.gapMs).toBeGreaterThan(0);
  });

  it('streams over server-sent events with the same events and cursors', async () => {
    const { bus, events, urls, waitFor } = liveBus({ value: 0 }, 'sse');
    bus.connect();
    await waitFor((e) => count(e, 'hello') === 1, 'hello');
    expect(urls[0]).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/events\/stream\?ticket=/);
    const cursor = await publish({ type: 'task.deleted', taskId: 's1' });
    await waitFor((e) => e.some((x) => x.taskId === 's1'), 's1');
    expect(events.find((e) => e.taskId === 's1')).toEqual({ type: 'task.deleted', taskId: 's1', _c: cursor });
    // Presence comes and goes with connections; the rest arrives in order.
    expect(events.map((e) => e.type).filter((t) => t !== 'presence.update')).toEqual(['hello', 'bus.transport', 'task.deleted']);
  });

  it('a refused session ends in bus.unauthorized and the page stops', async () => {
    const { bus, events, waitFor } = liveBus({ value: 0 });
    setTokenStore({ get: () => 'not-a-session', set: () => undefined, clear: () => undefined });
    bus.connect();
    await waitFor((e) => count(e, 'bus.unauthorized') === 1, 'bus.unauthorized');
    await new Promise((r) => setTimeout(r, 300));
    expect(events.map((e) => e.type)).toEqual(['bus.unauthorized']);
  });
});
