/**
 * Substitute server benchmark. Run from the repository root:
 *
 *   node --import tsx bench/server/realtime.ts [--clients 50] [--rate 100] [--seconds 5] [--paused 0]
 *
 * 1. Fan-out: N WebSocket clients on loopback while messages are posted at R per second; the time from
 *    the start of each POST to the arrival of its "message.new" frame at every client, as p50/p99.
 *    Reference: the same load against a bare Fastify server whose POST handler only writes a fixed frame
 *    to every socket (no database, no authorisation, no encoding). Each run also accounts for every
 *    reader: how many got none or only some of the messages, and how each ended (open, closed with a
 *    code, an error). `--paused N`: the first N readers stop reading (their socket paused) while the
 *    messages are posted and read again after; their late messages count in the latencies.
 * 2. The messages page endpoint on a conversation of 10 000 messages (newest page and pages by seq).
 *    Reference: the same requests against an empty handler.
 * Each figure is printed with its reference and the ratio between them.
 */
import websocketPlugin from '@fastify/websocket';
import Fastify, { type FastifyInstance } from 'fastify';
import WebSocket from 'ws';
import { buildApp } from '../../server/src/app.js';
import { createUser, createWorkspace } from '../../server/src/services/accounts.js';
import { postMessage } from '../../server/src/services/messages.js';
import { openSession, type MemberRow } from '../../server/src/services/principal.js';
import type { ConversationRow } from '../../server/src/services/access.js';

const arg = (name: string, fallback: number) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const CLIENTS = arg('clients', 50);
const RATE = arg('rate', 100);
const SECONDS = arg('seconds', 5);
const PAUSED = arg('paused', 0);

function percentile(values: number[], p: number): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] ?? NaN;
}

/** Whether a binary frame is a "message.new" (envelope cursor, then body field 20). */
function isMessageNew(frame: Buffer): boolean {
  let i = 0;
  if (frame[0] === 0x0a) i = 2 + frame[1]!;
  return frame[i] === 0xa2 && frame[i + 1] === 0x01;
}

interface Target {
  wsUrl: () => Promise<string>;
  post: (n: number) => Promise<number>;
}

/** What the readers got: every delivery latency in ms, and the readers that got less than every message. */
interface Fanout {
  latencies: number[];
  /** Readers that got no message at all, or some but not all, with how each ended (close code or error). */
  none: number;
  short: number;
  endings: Map<string, number>;
}

/** Opens the clients, posts at the rate, and answers every delivery latency in ms with an account of each reader. */
async function fanout(target: Target): Promise<Fanout> {
  const arrivals: number[][] = [];
  const endings: (string | null)[] = [];
  const sockets: WebSocket[] = [];
  for (let c = 0; c < CLIENTS; c++) {
    const ws = new WebSocket(await target.wsUrl());
    const mine: number[] = [];
    arrivals.push(mine);
    endings.push(null);
    ws.on('message', (data: Buffer, isBinary: boolean) => {
      if (isBinary && isMessageNew(data)) mine.push(performance.now());
    });
    // Nothing is left unaccounted: a reader that ends early says how.
    ws.on('close', (code: number) => void (endings[c] ??= `closed ${code}`));
    ws.on('error', (err: Error) => void (endings[c] ??= `error ${err.message}`));
    await new Promise((r) => ws.once('open', r));
    sockets.push(ws);
  }
  await new Promise((r) => setTimeout(r, 200));
  // The first readers stop reading while the messages are posted, and read again after.
  for (const ws of sockets.slice(0, PAUSED)) ws.pause();
  const total = RATE * SECONDS;
  const started = new Map<number, number>();
  const posts: Promise<void>[] = [];
  const t0 = performance.now();
  for (let n = 0; n < total; n++) {
    const due = t0 + (n * 1000) / RATE;
    const wait = due - performance.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    const start = performance.now();
    posts.push(target.post(n).then((order) => void started.set(order, start)));
  }
  await Promise.all(posts);
  for (const ws of sockets.slice(0, PAUSED)) ws.resume();
  const deadline = performance.now() + 5000;
  while (arrivals.some((a, c) => a.length < total && endings[c] === null) && performance.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  const account = new Map<string, number>();
  sockets.forEach((ws, c) => {
    const how = endings[c] ?? (arrivals[c]!.length < total ? 'open, still waiting' : 'open');
    account.set(how, (account.get(how) ?? 0) + 1);
    ws.close();
  });
  // The k-th "message.new" at a client is the message of order k (events arrive in cursor order).
  const orders = [...started.keys()].sort((a, b) => a - b);
  const latencies: number[] = [];
  for (const a of arrivals) a.forEach((t, k) => latencies.push(t - started.get(orders[k]!)!));
  const none = arrivals.filter((a) => a.length === 0).length;
  const short = arrivals.filter((a) => a.length > 0 && a.length < total).length;
  return { latencies, none, short, endings: account };
}

function account(label: string, f: Fanout): void {
  const missing = CLIENTS * RATE * SECONDS - f.latencies.length;
  const endings = [...f.endings].map(([how, n]) => `${n} ${how}`).join(', ');
  console.log(`  ${label}: ${missing} deliveries missing; readers with none ${f.none}, with some but not all ${f.short}; at the end: ${endings}`);
}

async function substitute(): Promise<{ app: FastifyInstance; base: string; token: string; conv: ConversationRow; author: MemberRow }> {
  const app = await buildApp({ dbPath: ':memory:', agentDelayMs: -1, pingIntervalMs: 0 });
  const user = await createUser(app, { email: 'bench@example.test', name: 'Bench', handle: 'bench', password: null, verified: true });
  createWorkspace(app, user, 'Bench');
  const token = openSession(app.db, user.id, 'token', Date.now());
  const base = await app.listen({ host: '127.0.0.1', port: 0 });
  const created = await fetch(`${base}/api/conversations`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: JSON.stringify({ kind: 'channel', name: 'bench' }),
  });
  const { id } = (await created.json()) as { id: string };
  const conv = app.db.prepare('SELECT * FROM conversations WHERE id = ?').get(id) as ConversationRow;
  const author = app.db.prepare('SELECT * FROM members WHERE user_id = ?').get(user.id) as MemberRow;
  return { app, base, token, conv, author };
}

async function reference(): Promise<{ app: FastifyInstance; base: string }> {
  const app = Fastify();
  await app.register(websocketPlugin);
  const sockets = new Set<WebSocket>();
  const frame = Buffer.concat([Buffer.from([0x0a, 0x03, 0x31, 0x2d, 0x31, 0xa2, 0x01, 0x30]), Buffer.alloc(48, 0x61)]);
  let order = 0;
  app.get('/events', { websocket: true }, (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  app.post('/post', async () => {
    for (const s of sockets) s.send(frame, { binary: true });
    return { order: order++ };
  });
  app.get('/page', async () => ({ messages: [], hasMore: false }));
  const base = await app.listen({ host: '127.0.0.1', port: 0 });
  return { app, base };
}

function line(label: string, value: number, ref: number): void {
  console.log(`${label.padEnd(44)} ${value.toFixed(2).padStart(9)} ms   reference ${ref.toFixed(2).padStart(8)} ms   ratio ${(value / ref).toFixed(2)}`);
}

async function main(): Promise<void> {
  console.log(`fan-out: ${CLIENTS} WebSocket clients, ${RATE} messages/s for ${SECONDS} s, loopback`);
  const s = await substitute();
  const sub = await fanout({
    wsUrl: async () => {
      const r = await fetch(`${s.base}/api/auth/ws-ticket`, { method: 'POST', headers: { authorization: `Bearer ${s.token}` } });
      const { ticket } = (await r.json()) as { ticket: string };
      return `${s.base.replace(/^http/, 'ws')}/events?ticket=${ticket}`;
    },
    post: async (n) => {
      const r = await fetch(`${s.base}/api/conversations/${s.conv.id}/messages`, {
        method: 'POST',
        headers: { authorization: `Bearer ${s.token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ bodyMd: `benchmark message ${n}`, parentId: null, attachments: [], clientMessageId: `bench_${n}` }),
      });
      return ((await r.json()) as { message: { seq: number } }).message.seq;
    },
  });
  const r = await reference();
  const ref = await fanout({
    wsUrl: async () => `${r.base.replace(/^http/, 'ws')}/events`,
    post: async () => ((await (await fetch(`${r.base}/post`, { method: 'POST' })).json()) as { order: number }).order,
  });
  account('substitute', sub);
  account('reference', ref);
  line('POST to delivery at every client, p50', percentile(sub.latencies, 50), percentile(ref.latencies, 50));
  line('POST to delivery at every client, p99', percentile(sub.latencies, 99), percentile(ref.latencies, 99));

  console.log('messages page: conversation of 10 000 messages, limit 50');
  const now = Date.now() - 10_000_000;
  s.app.db.transaction(() => {
    for (let i = 0; i < 10_000; i++) {
      postMessage(s.app, s.author, s.conv, { bodyMd: `history ${i} with some words to index`, parentId: null, attachments: [], clientMessageId: null, at: now + i * 1000, quiet: true });
    }
  })();
  const timeRequests = async (urls: string[], headers: Record<string, string>) => {
    const times: number[] = [];
    for (const url of urls) {
      const t = performance.now();
      const res = await fetch(url, { headers });
      await res.arrayBuffer();
      times.push(performance.now() - t);
    }
    return times;
  };
  const REQUESTS = 400;
  const pageUrls = Array.from({ length: REQUESTS }, (_, i) =>
    i % 2 === 0 ? `${s.base}/api/conversations/${s.conv.id}/messages?limit=50` : `${s.base}/api/conversations/${s.conv.id}/messages?limit=50&beforeSeq=${1 + ((i * 97) % 10_000)}`,
  );
  await timeRequests(pageUrls.slice(0, 20), { authorization: `Bearer ${s.token}` });
  const pages = await timeRequests(pageUrls, { authorization: `Bearer ${s.token}` });
  const empty = await timeRequests(Array.from({ length: REQUESTS }, () => `${r.base}/page`), {});
  line('GET messages page, p50', percentile(pages, 50), percentile(empty, 50));
  line('GET messages page, p99', percentile(pages, 99), percentile(empty, 99));
  await s.app.close();
  await r.app.close();
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
