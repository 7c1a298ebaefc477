/**
 * Send to render: the time from a message's send to its row in the page, at a steady rate into a long
 * channel. Run after `npm run build -w web`, from the repository root:
 *
 *   npx tsx bench/web/send-to-render.ts [--rate 100] [--seconds 5] [--sizes 2000,10000] [--engines chromium,webkit]
 *                                       [--profile DIR]
 *
 * The substitute server starts in test mode with the demo workspace, and a channel per size is written
 * into its database. Ada has the channel open at its newest message; Bruno, a second client in this
 * process, posts through the server's API at the rate. Each message carries its number in its text.
 * - In the page, a MutationObserver notes when each message's row enters the document.
 * - The reference: a WebSocket client of the server's own realtime channel in this process notes when
 *   each message's event arrives (the server's delivery time in the same run).
 * Both times are taken against the send on one clock (the page's clock is set against this process's by
 * round trips before the run). Printed per engine and size: p50 and p99 of send to row, of send to
 * delivery, and their ratio; the longest gap between two animation frames in the page; the target is a
 * p99 of at most 50 ms.
 *
 * Engines: Chromium through playwright-core; WebKitGTK through MiniBrowser (under the display in
 * DISPLAY, or a private Xvfb), where a script served with the page posts its findings back to a
 * loopback collector of this bench (WebKitGTK has no long-task entries; frame gaps come from
 * requestAnimationFrame there as well).
 * `--profile DIR` writes a Chromium CPU profile of each run (`.cpuprofile`) and prints its heaviest
 * functions by self time.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { connect } from 'node:net';
import { join } from 'node:path';
import WebSocket from 'ws';
import { DEMO_PASSWORD, openBrowser, signInByPassword, type TestServer } from '../../web/e2e/harness.js';
import { benchServer, textArg } from './bench-support.js';
import { seedConversation } from './long-conversation.js';
import { PAGE_PROBE, type ProbeReport } from './send-to-render-probe.js';
import { startCpuProfile } from './devtools-capture.js';

const RATE = Number(textArg('rate', '100'));
const SECONDS = Number(textArg('seconds', '5'));
const SIZES = textArg('sizes', '2000,10000').split(',').map(Number);
const ENGINES = textArg('engines', 'chromium,webkit').split(',');
const PROFILE_DIR = textArg('profile', '');
const TARGET_P99_MS = 50;
const MINIBROWSER = process.env.TIDEWREN_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const now = () => performance.timeOrigin + performance.now();

function percentile(values: number[], p: number): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] ?? NaN;
}

interface Channel {
  size: number;
  conversationId: string;
}

/** Bruno's side: a token session, a poster and a listener on the realtime channel. */
class Sender {
  private token = '';
  private ws: WebSocket | null = null;
  readonly delivered = new Map<number, number>();
  private tag = '';

  constructor(private readonly origin: string) {}

  async signIn(): Promise<void> {
    const res = await fetch(`${this.origin}/api/auth/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'bruno@example.com', password: DEMO_PASSWORD, session: 'token' }),
    });
    if (!res.ok) throw new Error(`bruno's sign-in: ${res.status} ${await res.text()}`);
    this.token = ((await res.json()) as { sessionToken: string }).sessionToken;
  }

  async listen(conversationId: string, tag: string): Promise<void> {
    this.tag = tag;
    this.delivered.clear();
    this.ws?.close();
    const ticket = ((await this.call('POST', '/auth/ws-ticket')) as { ticket: string }).ticket;
    const ws = new WebSocket(`${this.origin.replace(/^http/, 'ws')}/events?ticket=${encodeURIComponent(ticket)}&format=json`);
    this.ws = ws;
    ws.on('message', (data: Buffer, isBinary: boolean) => {
      const at = now();
      if (isBinary) return;
      const text = data.toString();
      const match = /s2r-(\w+)-(\d+)\b/.exec(text);
      if (!match || match[1] !== this.tag || !text.includes('message.new')) return;
      const n = Number(match[2]);
      if (!this.delivered.has(n)) this.delivered.set(n, at);
    });
    await new Promise((r, j) => {
      ws.once('open', r);
      ws.once('error', j);
    });
    ws.send(JSON.stringify({ type: 'subscribe', conversationId }));
  }

  close(): void {
    this.ws?.close();
  }

  call(method: string, path: string, body?: unknown): Promise<unknown> {
    return fetch(`${this.origin}/api${path}`, {
      method,
      headers: { authorization: `Bearer ${this.token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then(async (res) => {
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
      return res.status === 204 ? null : res.json();
    });
  }

  /** Posts RATE messages a second for SECONDS; answers each message's send time by its number. */
  async post(conversationId: string): Promise<Map<number, number>> {
    const sent = new Map<number, number>();
    const total = RATE * SECONDS;
    const posts: Promise<unknown>[] = [];
    const t0 = performance.now();
    for (let n = 0; n < total; n++) {
      const wait = t0 + (n * 1000) / RATE - performance.now();
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
      sent.set(n, now());
      posts.push(
        this.call('POST', `/conversations/${conversationId}/messages`, {
          bodyMd: `s2r-${this.tag}-${n} the build is green again`,
          parentId: null,
          attachments: [],
          clientMessageId: `m_${this.tag}${String(n).padStart(6, '0')}`.padEnd(32, '0').slice(0, 32),
        }),
      );
    }
    await Promise.all(posts);
    return sent;
  }
}

interface RunResult {
  engine: string;
  size: number;
  rows: number[];
  /** Send to the event at the page's own socket. */
  socket: number[];
  delivery: number[];
  missing: number;
  longestFrame: number;
  longestTask: number | null;
}

function report(r: RunResult): void {
  const p = (xs: number[], q: number) => percentile(xs, q).toFixed(1);
  const p50 = percentile(r.rows, 50);
  const p99 = percentile(r.rows, 99);
  const d50 = percentile(r.delivery, 50);
  const d99 = percentile(r.delivery, 99);
  console.log(
    `${r.engine}, ${r.size} messages, ${RATE}/s for ${SECONDS} s: send to row p50 ${p(r.rows, 50)} ms, p99 ${p(r.rows, 99)} ms` +
      ` (${r.rows.length} rows, ${r.missing} missing); server delivery p50 ${d50.toFixed(1)} ms, p99 ${d99.toFixed(1)} ms;` +
      ` ratio p50 ${(p50 / d50).toFixed(2)}, p99 ${(p99 / d99).toFixed(2)}; p99 against the ${TARGET_P99_MS} ms target: ${(p99 / TARGET_P99_MS).toFixed(2)}`,
  );
  if (r.socket.length > 0) {
    console.log(`${r.engine}, ${r.size} messages: send to the page's socket p50 ${p(r.socket, 50)} ms, p99 ${p(r.socket, 99)} ms`);
  }
  console.log(
    `${r.engine}, ${r.size} messages: longest frame ${r.longestFrame.toFixed(0)} ms` +
      (r.longestTask === null ? '' : `, longest task ${r.longestTask.toFixed(0)} ms`) +
      `; reference ${TARGET_P99_MS} ms; ratio ${(r.longestFrame / TARGET_P99_MS).toFixed(2)}`,
  );
}

function latencies(sent: Map<number, number>, arrived: Record<string, number> | Map<number, number>): { values: number[]; missing: number } {
  const values: number[] = [];
  let missing = 0;
  for (const [n, at] of sent) {
    const seen = arrived instanceof Map ? arrived.get(n) : arrived[String(n)];
    if (seen === undefined) missing++;
    else values.push(seen - at);
  }
  return { values, missing };
}

async function waitFor(check: () => boolean | Promise<boolean>, ms: number): Promise<void> {
  const until = performance.now() + ms;
  while (!(await check()) && performance.now() < until) await new Promise((r) => setTimeout(r, 50));
}

async function chromiumRuns(server: TestServer, sender: Sender, channels: Channel[], results: RunResult[]): Promise<void> {
  const browser = await openBrowser();
  try {
    const { page, context } = browser;
    await context.addInitScript({ content: 'window.__name = (f) => f;' });
    await context.addInitScript({ content: `(${PAGE_PROBE})(null)` });
    await page.setViewportSize({ width: 1200, height: 800 });
    await signInByPassword(page, server.origin);
    for (const channel of channels) {
      const tag = `c${channel.size}`;
      await page.goto(`${server.origin}/c/${channel.conversationId}`);
      await page.waitForFunction(() => (window as unknown as { __s2r: ProbeReport }).__s2r.ready, null, { timeout: 60_000 });
      await page.waitForTimeout(1000);
      // The page's clock against this process's: the round trip with the smallest span wins.
      let offset = 0;
      let span = Infinity;
      for (let i = 0; i < 10; i++) {
        const before = now();
        const pageAt = await page.evaluate(() => performance.timeOrigin + performance.now());
        const after = now();
        if (after - before < span) {
          span = after - before;
          offset = pageAt - (before + after) / 2;
        }
      }
      await page.evaluate((t) => (window as unknown as { __s2r: ProbeReport }).__s2r.reset(t), tag);
      await sender.listen(channel.conversationId, tag);
      const cdp = PROFILE_DIR ? await context.newCDPSession(page) : null;
      const endProfile = cdp ? await startCpuProfile(cdp, 200) : null;
      const sent = await sender.post(channel.conversationId);
      await waitFor(async () => (await page.evaluate(() => Object.keys((window as unknown as { __s2r: ProbeReport }).__s2r.rows).length)) >= sent.size, 10_000);
      await waitFor(() => sender.delivered.size >= sent.size, 5000);
      if (endProfile) {
        await endProfile(PROFILE_DIR, `chromium-${channel.size}`, 'profile');
        await cdp!.detach();
      }
      const probe = await page.evaluate(() => {
        const s = (window as unknown as { __s2r: ProbeReport }).__s2r;
        return { rows: s.rows, frames: s.frames, longestFrame: s.longestFrame, longestTask: s.longestTask };
      });
      const shift = (seen: Record<string, number>) => Object.fromEntries(Object.entries(seen).map(([n, at]) => [n, at - offset]));
      const rows = shift(probe.rows);
      const r = latencies(sent, rows);
      results.push({
        engine: 'chromium',
        size: channel.size,
        rows: r.values,
        socket: latencies(sent, shift(probe.frames)).values,
        delivery: latencies(sent, sender.delivered).values,
        missing: r.missing,
        longestFrame: probe.longestFrame,
        longestTask: probe.longestTask,
      });
      report(results[results.length - 1]!);
    }
  } finally {
    await browser.close();
  }
}

/**
 * A loopback front of the server for MiniBrowser: it passes every request through, adds the probe
 * script to the page's HTML (and allows it in the page's security policy), serves the probe and the
 * sign-in step, and collects the probe's reports and clock readings.
 */
async function startFront(origin: string): Promise<{ url: string; reports: ProbeReport[]; close: () => Promise<void>; onReport: (fn: () => void) => void }> {
  const reports: ProbeReport[] = [];
  let notify: () => void = () => undefined;
  const target = new URL(origin);
  const server = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://front');
    if (process.env.TIDEWREN_BENCH_DEBUG) console.error('front:', req.method, url.pathname + url.search.slice(0, 80));
    if (url.pathname === '/__s2r/clock') {
      res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
      res.end(String(now()));
      return;
    }
    if (url.pathname === '/__s2r/probe.js') {
      res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
      res.end(`window.__name = (f) => f;\n(${PAGE_PROBE})('/__s2r');`);
      return;
    }
    if (url.pathname === '/__s2r/report' && req.method === 'POST') {
      let body = '';
      for await (const chunk of req) body += chunk;
      reports.push(JSON.parse(body) as ProbeReport);
      res.writeHead(204);
      res.end();
      notify();
      return;
    }
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) if (typeof v === 'string' && k !== 'host' && k !== 'accept-encoding') headers[k] = v;
    if (headers.origin) headers.origin = origin;
    const upstream = await fetch(origin + url.pathname + url.search, {
      method: req.method,
      headers,
      body: chunks.length ? Buffer.concat(chunks) : undefined,
      redirect: 'manual',
    });
    const out: Record<string, string | string[]> = {};
    upstream.headers.forEach((v, k) => {
      if (k === 'content-encoding' || k === 'content-length' || k === 'transfer-encoding' || k === 'set-cookie') return;
      out[k] = v;
    });
    const cookies = upstream.headers.getSetCookie();
    if (cookies.length) out['set-cookie'] = cookies.map((c) => c.replace(/;\s*secure/gi, ''));
    const type = upstream.headers.get('content-type') ?? '';
    if (type.includes('text/html')) {
      let html = await upstream.text();
      html = html.replace('<head>', '<head><script src="/__s2r/probe.js"></script>');
      const csp = out['content-security-policy'];
      if (typeof csp === 'string') out['content-security-policy'] = csp.replace(/script-src([^;]*)/, "script-src$1 'self'");
      res.writeHead(upstream.status, out);
      res.end(html);
      return;
    }
    res.writeHead(upstream.status, out);
    res.end(Buffer.from(await upstream.arrayBuffer()));
  });
  // The realtime channel passes through as raw bytes.
  server.on('upgrade', (req, socket, head) => {
    const up = connect(Number(target.port), target.hostname, () => {
      const lines = [`${req.method} ${req.url} HTTP/1.1`];
      for (let i = 0; i < req.rawHeaders.length; i += 2) {
        const k = req.rawHeaders[i]!;
        const v = k.toLowerCase() === 'origin' ? origin : k.toLowerCase() === 'host' ? target.host : req.rawHeaders[i + 1]!;
        lines.push(`${k}: ${v}`);
      }
      up.write(lines.join('\r\n') + '\r\n\r\n');
      up.write(head);
      up.pipe(socket);
      socket.pipe(up);
    });
    up.on('error', () => socket.destroy());
    socket.on('error', () => up.destroy());
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    reports,
    onReport: (fn) => (notify = fn),
    close: () =>
      new Promise((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}

async function startDisplay(): Promise<{ display: string; stop: () => void }> {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, stop: () => undefined };
  const display = `:${90 + Math.floor(Math.random() * 9)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 1000));
  return { display, stop: () => xvfb.kill('SIGTERM') };
}

async function webkitRuns(server: TestServer, sender: Sender, channels: Channel[], results: RunResult[]): Promise<void> {
  if (!existsSync(MINIBROWSER)) {
    console.log(`webkit: ${MINIBROWSER} is missing; skipped`);
    return;
  }
  const front = await startFront(server.origin);
  const { display, stop } = await startDisplay();
  let browser: ChildProcess | null = null;
  try {
    for (const channel of channels) {
      const tag = `w${channel.size}`;
      front.reports.length = 0;
      const path = `/c/${channel.conversationId}`;
      // The probe signs Ada in with the page's own cookie session, then opens the channel and reports
      // once it is ready; each later report carries the rows seen so far.
      const start = `${front.url}/login?s2r=${encodeURIComponent(JSON.stringify({ path, tag, email: 'ada@example.com', password: DEMO_PASSWORD }))}`;
      browser = spawn(MINIBROWSER, ['--private', start], {
        stdio: 'ignore',
        // The shell's engine setting without a GPU: no compositing (any value but "0" turns it off, the
        // empty text too). WEBKIT_DISABLE_COMPOSITING_MODE=0 measures the engine's compositing instead.
        env: { ...process.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? '1' },
      });
      await waitFor(() => front.reports.some((r) => r.ready && r.tag === tag), 90_000);
      const ready = front.reports.find((r) => r.ready && r.tag === tag);
      if (!ready) {
        console.log(`webkit, ${channel.size} messages: the page did not get ready; skipped`);
        browser.kill('SIGTERM');
        continue;
      }
      await new Promise((r) => setTimeout(r, 1000));
      await sender.listen(channel.conversationId, tag);
      const sent = await sender.post(channel.conversationId);
      const last = () => front.reports[front.reports.length - 1]!;
      await waitFor(() => Object.keys(last().rows).length >= sent.size, 10_000);
      await waitFor(() => sender.delivered.size >= sent.size, 5000);
      // One more report after the rows are in, so the longest frame covers the whole run.
      const count = front.reports.length;
      await waitFor(() => front.reports.length > count, 3000);
      const final = last();
      const shift = (seen: Record<string, number>) => Object.fromEntries(Object.entries(seen).map(([n, at]) => [n, at - final.clockOffset]));
      const r = latencies(sent, shift(final.rows));
      results.push({
        engine: 'webkitgtk',
        size: channel.size,
        rows: r.values,
        socket: latencies(sent, shift(final.frames)).values,
        delivery: latencies(sent, sender.delivered).values,
        missing: r.missing,
        longestFrame: final.longestFrame,
        longestTask: null,
      });
      report(results[results.length - 1]!);
      browser.kill('SIGTERM');
      await new Promise((r) => setTimeout(r, 500));
    }
  } finally {
    browser?.kill('SIGTERM');
    stop();
    await front.close();
  }
}

async function main() {
  // `TIDEWREN_BENCH_WEB_DIST` serves another build of the page (an unminified one, for reading a profile).
  const server = benchServer();
  await server.start();
  // The first start writes the demo workspace; the channels go in while the server is stopped.
  await server.stop();
  const channels: Channel[] = SIZES.map((size) => ({
    size,
    conversationId: seedConversation(join(server.dir, 'chat.sqlite'), size, `s2r-${size}`).conversationId,
  }));
  await server.start();
  const sender = new Sender(server.origin);
  const results: RunResult[] = [];
  try {
    await sender.signIn();
    if (ENGINES.includes('chromium')) await chromiumRuns(server, sender, channels, results);
    if (ENGINES.includes('webkit')) await webkitRuns(server, sender, channels, results);
    console.log('\nsummary');
    for (const r of results) report(r);
  } finally {
    sender.close();
    await server.dispose();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
