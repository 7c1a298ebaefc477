/**
 * Send to render: the time from a message's send to its row painted in the page, at a steady rate into a
 * long channel. Run after `npm run build -w web`, from the repository root:
 *
 *   bash bench/web/send-to-render.sh [--rate 100] [--seconds 5] [--sizes 2000,10000] [--engines chromium,webkit]
 *                                    [--rounds 2] [--profile DIR] [--shots DIR]
 *
 * (`npx tsx bench/web/send-to-render.ts` alone runs Chromium only.) The substitute server starts in test
 * mode with the demo workspace, and a channel per size is written into its database. Ada has the channel
 * open at its newest message; Bruno, a second client in this process, posts through the server's API at
 * the rate. Each message carries its number in its text.
 * - In the page, a probe notes when each message's row enters the document (a MutationObserver) and when it
 *   is painted: the first task after the frame that paints it, posted at the highest priority (the next frame,
 *   or the running one for a row put in by its animation frame callbacks, which the probe sees through its
 *   own requestAnimationFrame in front of the page's).
 * - In the shell, the row on the display: window-damage.py (bench/shell) reads the probe's mark square on
 *   the shell's window at every X damage of it; the row's paint is the X server's own time of the last
 *   damage before the first reading that shows the mark of the task that put the row in, or a later one.
 *   This is the figure for the shell: the probe's paint there is a timer (WebKitGTK has no
 *   `scheduler.postTask`) that waits behind every task already queued, and the frame reaches the display
 *   only once the shell's UI process has drawn it into its window. Each row's time is within the span from
 *   its reading's first damage to the reading, printed with it.
 * - The reference: a WebSocket client of the server's own realtime channel in this process notes when
 *   each message's event arrives (the server's delivery time in the same run).
 * Both times are taken against the send on one clock (the page's clock is set against this process's by
 * round trips before the run). Printed per run and, at the end, per engine and size over the rounds
 * (median and range): p50 and p99 of send to row painted (and in the shell on the display), of send to
 * delivery, and their ratio; the send to the page's own socket and to the row in the document; the longest
 * gap between two animation frames in the page (Chromium adds the longest task); the target is a p99 of at
 * most 30 ms.
 *
 * Engines: Chromium through playwright-core (the probe an init script); WebKitGTK in the shell itself, built
 * by send-to-render.sh with the probe in its page, which posts its findings to a loopback collector of this
 * bench; both are served the same page copy. Each round runs every size in both engines, their order turned
 * from one run to the next.
 * `--profile DIR` writes a Chromium CPU profile of each run (`.cpuprofile`) and prints its heaviest
 * functions by self time. `--shots DIR` has window-damage.py also write the lower edge of the shell's window
 * at every reading, named by its time and mark, with each row's mark (`marks.json`), to check by eye that a
 * row is on the reading taken as its paint and not on the one before (slow: for runs of a second or two).
 */
import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';
import { DEMO_PASSWORD, openBrowser, signInByPassword, type TestServer } from '../../web/e2e/harness.js';
import { benchServer, median, textArg } from './bench-support.js';
import { seedConversation } from './long-conversation.js';
import { PAGE_PROBE, type ProbeReport } from './send-to-render-probe.js';
import { startCpuProfile } from './devtools-capture.js';
import { keepShellToken, killSession, profile, signIn, sleep } from '../shell/shell-process.js';
import { shownAt, watchWindow, type WindowWatch } from '../shell/window-damage.js';

const RATE = Number(textArg('rate', '100'));
const SECONDS = Number(textArg('seconds', '5'));
const SIZES = textArg('sizes', '2000,10000').split(',').map(Number);
const ENGINES = textArg('engines', 'chromium,webkit').split(',');
const ROUNDS = Number(textArg('rounds', '2'));
const PROFILE_DIR = textArg('profile', '');
const SHOTS_DIR = textArg('shots', '');
const TARGET_P99_MS = 30;
// A frame longer than this is one a reader sees stall.
const LONGEST_FRAME_MS = 50;
// Set by send-to-render.sh for the WebKitGTK runs in the shell: the shell, the port its page's probe reports
// to, and a directory for the shell's profiles.
const SHELL = process.env.LARKSPIN_BENCH_SHELL ?? '';
const COLLECTOR_PORT = Number(process.env.LARKSPIN_BENCH_COLLECTOR_PORT ?? '0');
const WORK = process.env.LARKSPIN_BENCH_WORK ?? tmpdir();

const now = () => performance.timeOrigin + performance.now();

function percentile(values: number[], p: number): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] ?? NaN;
}

interface Channel {
  size: number;
  workspaceId: string;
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
  /** Send to the row painted, as the probe takes it. */
  painted: number[];
  /** Send to the row on the display (the shell's window; null in Chromium). */
  shown: number[] | null;
  shownMissing: number;
  /** For each row on the display, how far its time can be off (window-damage.ts). */
  shownSpans: number[];
  /** For each row on the display, its time there less the probe's paint (negative: the probe's was later). */
  shownLessPainted: number[];
  /** Send to the row in the document. */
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
  const p50 = percentile(r.painted, 50);
  const p99 = percentile(r.painted, 99);
  const d50 = percentile(r.delivery, 50);
  const d99 = percentile(r.delivery, 99);
  console.log(
    `${r.engine}, ${r.size} messages, ${RATE}/s for ${SECONDS} s: send to row painted p50 ${p(r.painted, 50)} ms, p99 ${p(r.painted, 99)} ms` +
      ` (${r.painted.length} rows, ${r.missing} missing); server delivery p50 ${d50.toFixed(1)} ms, p99 ${d99.toFixed(1)} ms;` +
      ` ratio p50 ${(p50 / d50).toFixed(2)}, p99 ${(p99 / d99).toFixed(2)}; p99 against the ${TARGET_P99_MS} ms target: ${(p99 / TARGET_P99_MS).toFixed(2)}`,
  );
  if (r.shown) {
    const s99 = percentile(r.shown, 99);
    console.log(
      `${r.engine}, ${r.size} messages: send to row on the display p50 ${p(r.shown, 50)} ms, p99 ${p(r.shown, 99)} ms (${r.shown.length} rows, ${r.shownMissing} missing;` +
        ` each within p50 ${p(r.shownSpans, 50)} ms, p99 ${p(r.shownSpans, 99)} ms, max ${Math.max(...r.shownSpans).toFixed(1)} ms;` +
        ` less the probe's paint p1 ${p(r.shownLessPainted, 1)}, p50 ${p(r.shownLessPainted, 50)}, p99 ${p(r.shownLessPainted, 99)} ms);` +
        ` ratio to delivery p99 ${(s99 / d99).toFixed(2)}; p99 against the ${TARGET_P99_MS} ms target: ${(s99 / TARGET_P99_MS).toFixed(2)}`,
    );
  }
  console.log(
    `${r.engine}, ${r.size} messages: send to the page's socket p50 ${p(r.socket, 50)} ms, p99 ${p(r.socket, 99)} ms;` +
      ` to the row in the document p50 ${p(r.rows, 50)} ms, p99 ${p(r.rows, 99)} ms`,
  );
  console.log(
    `${r.engine}, ${r.size} messages: longest frame ${r.longestFrame.toFixed(0)} ms` +
      (r.longestTask === null ? '' : `, longest task ${r.longestTask.toFixed(0)} ms`) +
      `; reference ${LONGEST_FRAME_MS} ms; ratio ${(r.longestFrame / LONGEST_FRAME_MS).toFixed(2)}`,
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

type Browser = Awaited<ReturnType<typeof openBrowser>>;

/** Chromium, once for all its runs: the probe as an init script, Ada signed in by the page's own sign-in. */
async function openChromium(server: TestServer): Promise<Browser> {
  const browser = await openBrowser();
  const { page, context } = browser;
  await context.addInitScript({ content: 'window.__name = (f) => f;' });
  await context.addInitScript({ content: `(${PAGE_PROBE})(null)` });
  await page.setViewportSize({ width: 1200, height: 800 });
  await signInByPassword(page, server.origin);
  return browser;
}

async function chromiumRun(browser: Browser, server: TestServer, sender: Sender, channel: Channel, tag: string): Promise<RunResult | null> {
  const { page, context } = browser;
  await page.goto(`${server.origin}/c/${channel.conversationId}`);
  await page.waitForFunction(() => (window as unknown as { __s2r: ProbeReport }).__s2r.ready, null, { timeout: 60_000 });
  await sleep(1000);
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
  await waitFor(async () => (await page.evaluate(() => Object.keys((window as unknown as { __s2r: ProbeReport }).__s2r.painted).length)) >= sent.size, 10_000);
  await waitFor(() => sender.delivered.size >= sent.size, 5000);
  if (endProfile) {
    await endProfile(PROFILE_DIR, `chromium-${tag}`, 'profile');
    await cdp!.detach();
  }
  const probe = await page.evaluate(() => {
    const s = (window as unknown as { __s2r: ProbeReport }).__s2r;
    return { rows: s.rows, painted: s.painted, frames: s.frames, longestFrame: s.longestFrame, longestTask: s.longestTask };
  });
  // Off the page, so that it does not go on drawing beside the next run.
  await page.goto('about:blank');
  return result('chromium', channel.size, sent, probe, offset, null, sender);
}

/**
 * The bench's loopback collector for the probe in the shell's page: it answers the run's tag and this
 * process's clock, and takes the probe's reports. Its port is the one the page copy's probe was given.
 */
async function startCollector(port: number): Promise<{ reports: ProbeReport[]; setTag: (tag: string) => void; close: () => Promise<void> }> {
  const reports: ProbeReport[] = [];
  let tag = '';
  const server = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const path = new URL(req.url ?? '/', 'http://collector').pathname;
    // The page's origin is the shell's own: what it reads needs a header letting any origin read it.
    const readable = { 'content-type': 'text/plain', 'cache-control': 'no-store', 'access-control-allow-origin': '*' };
    if (path === '/clock' || path === '/tag') {
      res.writeHead(200, readable);
      res.end(path === '/clock' ? String(now()) : tag);
      return;
    }
    if (path === '/report' && req.method === 'POST') {
      let body = '';
      for await (const chunk of req) body += chunk;
      reports.push(JSON.parse(body) as ProbeReport);
      res.writeHead(204, readable);
      res.end();
      return;
    }
    res.writeHead(404, readable);
    res.end();
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    reports,
    setTag: (t) => (tag = t),
    close: () =>
      new Promise((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}

type Collector = Awaited<ReturnType<typeof startCollector>>;

/**
 * A WebKitGTK run, in the shell itself (built by send-to-render.sh with the probe in its page, run in its
 * display, session bus and keyring, where Ada's token is): the shell started on a link to the channel, with a
 * fresh profile and its own engine settings, and ended after the run.
 */
async function shellRun(collector: Collector, server: TestServer, sender: Sender, channel: Channel, tag: string): Promise<RunResult | null> {
  collector.reports.length = 0;
  collector.setTag(tag);
  const dir = join(WORK, `shell-${tag}`);
  let engineLine = '';
  let watch: WindowWatch | null = null;
  const shell = spawn(SHELL, [`tidewren://c/${channel.workspaceId}/${channel.conversationId}`], {
    env: { ...profile(dir), LARKSPIN_SERVER: server.origin },
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  shell.stderr!.on('data', (chunk: Buffer) => {
    log += chunk.toString();
    engineLine ||= /\[larkspin\] engine: [^\n]*/.exec(log)?.[0] ?? '';
  });
  try {
    await waitFor(() => collector.reports.some((r) => r.ready && r.tag === tag) || shell.exitCode !== null, 90_000);
    if (!collector.reports.some((r) => r.ready && r.tag === tag)) {
      console.log(`shell, ${channel.size} messages: the page did not get ready; skipped (its log:\n${log.slice(-2000)})`);
      return null;
    }
    console.log(`shell, ${channel.size} messages: ${engineLine || '(no engine line in its log)'}`);
    await sleep(1000);
    const shots = SHOTS_DIR && join(SHOTS_DIR, tag);
    if (shots) mkdirSync(shots, { recursive: true });
    watch = await watchWindow(shell.pid!, shots);
    await sender.listen(channel.conversationId, tag);
    const sent = await sender.post(channel.conversationId);
    const last = () => collector.reports[collector.reports.length - 1]!;
    await waitFor(() => Object.keys(last().painted).length >= sent.size, 10_000);
    await waitFor(() => sender.delivered.size >= sent.size, 5000);
    // One more report after the rows are in, so the longest frame covers the whole run.
    const count = collector.reports.length;
    await waitFor(() => collector.reports.length > count, 3000);
    await waitFor(() => Object.keys(shownAt(last().marks, watch!.readings).shown).length >= sent.size, 3000);
    // Each row's mark beside the shots, which are named by their mark.
    if (shots) writeFileSync(join(shots, 'marks.json'), JSON.stringify(last().marks));
    return result('shell (WebKitGTK)', channel.size, sent, last(), last().clockOffset, shownAt(last().marks, watch.readings), sender);
  } finally {
    watch?.stop();
    await killSession(shell);
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A run's figures from what the probe saw, on the bench's clock (the page's less `offset`). */
function result(
  engine: string,
  size: number,
  sent: Map<number, number>,
  probe: Pick<ProbeReport, 'rows' | 'painted' | 'frames' | 'longestFrame' | 'longestTask'>,
  offset: number,
  display: ReturnType<typeof shownAt> | null,
  sender: Sender,
): RunResult {
  const shift = (seen: Record<string, number>) => Object.fromEntries(Object.entries(seen).map(([n, at]) => [n, at - offset]));
  const paintedAt = shift(probe.painted);
  const painted = latencies(sent, paintedAt);
  const shown = display && latencies(sent, display.shown);
  const shownLessPainted = Object.entries(display?.shown ?? {}).flatMap(([n, at]) => (paintedAt[n] === undefined ? [] : [at - paintedAt[n]!]));
  return {
    engine,
    size,
    painted: painted.values,
    shown: shown?.values ?? null,
    shownMissing: shown?.missing ?? 0,
    shownSpans: display?.spans ?? [],
    shownLessPainted,
    rows: latencies(sent, shift(probe.rows)).values,
    socket: latencies(sent, shift(probe.frames)).values,
    delivery: latencies(sent, sender.delivered).values,
    missing: painted.missing,
    longestFrame: probe.longestFrame,
    longestTask: probe.longestTask,
  };
}

async function main() {
  // `TIDEWREN_BENCH_WEB_DIST` serves another build of the page (an unminified one, for reading a profile);
  // in send-to-render.sh's runs the page copy the shell embeds, so both engines show the same page.
  const server = benchServer(process.env.LARKSPIN_BENCH_DIST || undefined);
  await server.start();
  // The first start writes the demo workspace; the channels go in while the server is stopped.
  await server.stop();
  const channels: Channel[] = SIZES.map((size) => ({ size, ...seedConversation(join(server.dir, 'chat.sqlite'), size, `s2r-${size}`) }));
  await server.start();
  const sender = new Sender(server.origin);
  const results: RunResult[] = [];
  const engines = ENGINES.filter((e) => {
    if (e === 'webkit' && !SHELL) console.log('webkit: runs in the shell, which bash bench/web/send-to-render.sh builds and starts; skipped');
    return e === 'chromium' || (e === 'webkit' && SHELL);
  });
  const browser = engines.includes('chromium') ? await openChromium(server) : null;
  const collector = engines.includes('webkit') ? await startCollector(COLLECTOR_PORT) : null;
  try {
    await sender.signIn();
    if (collector) keepShellToken(server.origin, await signIn(server.origin, 'token'));
    // Every round runs every size in every engine, the engines' order turned from one run to the next, so
    // neither always follows the other.
    let turn = 0;
    for (let round = 1; round <= ROUNDS; round++) {
      for (const channel of channels) {
        const order = turn++ % 2 ? [...engines].reverse() : engines;
        for (const engine of order) {
          const tag = `${engine === 'chromium' ? 'c' : 'w'}${channel.size}r${round}`;
          const r = engine === 'chromium' ? await chromiumRun(browser!, server, sender, channel, tag) : await shellRun(collector!, server, sender, channel, tag);
          if (!r) continue;
          results.push(r);
          console.log(`round ${round}:`);
          report(r);
        }
      }
    }
    console.log(`\nsummary: p50 and p99 of each run's send to row painted, median of ${ROUNDS} rounds (range), and the server's delivery in the same runs`);
    for (const engine of new Set(results.map((r) => r.engine))) {
      for (const size of SIZES) {
        const runs = results.filter((r) => r.engine === engine && r.size === size);
        if (runs.length === 0) continue;
        const of = (pick: (r: RunResult) => number[], q: number) => runs.map((r) => percentile(pick(r), q));
        const line = (xs: number[]) => `${median(xs).toFixed(1)} ms (${Math.min(...xs).toFixed(1)} to ${Math.max(...xs).toFixed(1)})`;
        const p99 = of((r) => r.painted, 99);
        const d99 = of((r) => r.delivery, 99);
        console.log(
          `${engine}, ${size}: row painted p50 ${line(of((r) => r.painted, 50))}, p99 ${line(p99)}; delivery p50 ${line(of((r) => r.delivery, 50))}, p99 ${line(d99)};` +
            ` p99 ratio ${(median(p99) / median(d99)).toFixed(2)}, p99 / ${TARGET_P99_MS} ms ${(median(p99) / TARGET_P99_MS).toFixed(2)};` +
            ` missing ${runs.map((r) => r.missing).join(', ')}; longest frame ${runs.map((r) => r.longestFrame.toFixed(0)).join(', ')} ms`,
        );
        if (runs[0]!.shown) {
          const s99 = of((r) => r.shown!, 99);
          console.log(
            `${engine}, ${size}: row on the display p50 ${line(of((r) => r.shown!, 50))}, p99 ${line(s99)};` +
              ` p99 ratio ${(median(s99) / median(d99)).toFixed(2)}, p99 / ${TARGET_P99_MS} ms ${(median(s99) / TARGET_P99_MS).toFixed(2)};` +
              ` missing ${runs.map((r) => r.shownMissing).join(', ')}; p99 of how far off ${runs.map((r) => percentile(r.shownSpans, 99).toFixed(1)).join(', ')} ms`,
          );
        }
      }
    }
  } finally {
    await collector?.close();
    await browser?.close();
    sender.close();
    await server.dispose();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
