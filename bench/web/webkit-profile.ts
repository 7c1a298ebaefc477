/**
 * Where JavaScriptCore spends an open of the long conversation in WebKitGTK, the shell's engine: the bare
 * window of the conversation bench (webkit-window.ts, the shell's engine settings) with Web Inspector's
 * protocol on (`--inspector`), sampled by JavaScriptCore's profiler with the engine's Timeline recording,
 * from the document's start to the page's first task after the frame that shows the rows (the probe opens
 * and closes the capture with console.profile / profileEnd, so the span is the page's own). Build the page
 * unminified with source maps first, then, from the repository root:
 *
 *   (cd web && npx vite build --minify false --sourcemap --outDir /tmp/page-dev)
 *   TIDEWREN_BENCH_WEB_DIST=/tmp/page-dev npx tsx bench/web/webkit-profile.ts [--opens 5] [--interval 1000] [--top 30]
 *       [--messages 10000] [--path /c/ID] [--static] [--json FILE]
 *
 * Printed, per open (the mean over the opens, after a warm-up open): the sampled time by function, self and
 * total, with its source file and line (through the build's source maps; a minified build gives its chunks'
 * lines), by module (a source file) and by package (node_modules/<name>, or the page's own directory under
 * src/), the Timeline's records by type (style, layout, paint, script evaluation, events, timers), and the
 * last open's records in time order. `--interval` is JavaScriptCore's sampling interval in microseconds
 * (JSC_sampleInterval in the web process's environment; a sample stands for it: the samples carry no usable
 * time of their own here). It takes effect (an open gave 198 samples at 1 000 µs, 690 to 830 at 200, 1 350
 * at 100), but below about 300 µs the sampler falls behind its interval and slows the page (the rows' frame
 * at about 240 ms at 1 000 µs, 300 at 200, 440 at 100, against about 160 without the inspector), so the ms
 * printed there understate. `--path` opens another conversation's address (the long one's by default: the
 * probe waits for a conversation's rows); `--static` profiles the conversation bench's static copy of the
 * same rows too (the page without scripts), its opens after the app's in turns, each printed on its own;
 * `--json FILE` writes the raw samples and records. Read shares
 * here, take figures from the benches, which run without the inspector.
 */
import { writeFileSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { TraceMap, originalPositionFor } from '@jridgewell/trace-mapping';
import WebSocket from 'ws';
import { DEMO_PASSWORD } from '../../web/e2e/harness.js';
import { seedConversation } from './long-conversation.js';
import { benchServer, median, numberArg, runBench, textArg, withPageBuildAnd } from './bench-support.js';
import { staticCopy } from './static-copy.js';
import { OPEN_PROBE } from './rows-painted.js';
import { openWebKitWindow, signInWindow, windowProbe, type WebKitWindow } from './webkit-window.js';

const OPENS = numberArg('opens', 5);
const MESSAGES = numberArg('messages', 10_000);
const INTERVAL_US = numberArg('interval', 1000);
const TOP = numberArg('top', 30);
const PATH = textArg('path', '');
const JSON_FILE = textArg('json', '');
const DIST = process.env.TIDEWREN_BENCH_WEB_DIST;
// --static: the conversation bench's static copy of the same rows profiled too, its opens after the app's in turns.
const STATIC = process.argv.includes('--static');
const STATIC_COPY_NAME = 'bench-static-copy.html';

interface StackFrame {
  name: string;
  url: string;
  line: number;
  column: number;
}
interface Sample {
  timestamp: number;
  stackFrames: StackFrame[];
}
interface TimelineRecord {
  type: string;
  startTime: number;
  endTime?: number;
  data?: Record<string, unknown>;
  children?: TimelineRecord[];
}

/** A free loopback port for the inspector. */
const freePort = () =>
  new Promise<number>((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as { port: number };
      s.close(() => resolve(port));
    });
  });

/**
 * The page's inspector session: the socket of the web page, messages to its current target through the
 * Target domain (a navigation that swaps the web process makes a new target: the latest one is used).
 */
class Inspector {
  private target: string | null = null;
  private targetWaiters: ((t: string) => void)[] = [];
  private nextId = 1;
  private replies = new Map<number, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();
  private listeners: ((method: string, params: Record<string, unknown>) => void)[] = [];
  private constructor(private socket: WebSocket) {
    socket.on('message', (data) => this.onMessage(JSON.parse(String(data)) as Record<string, unknown>));
  }

  static async connect(port: number): Promise<Inspector> {
    // The page's socket exists once the web process serves it: ask until it does.
    const deadline = Date.now() + 30_000;
    for (;;) {
      try {
        const socket = new WebSocket(`ws://127.0.0.1:${port}/socket/1/1/WebPage`);
        await new Promise<void>((resolve, reject) => {
          socket.once('open', () => resolve());
          socket.once('error', reject);
        });
        return new Inspector(socket);
      } catch (err) {
        if (Date.now() > deadline) throw err;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
  }

  private onMessage(message: Record<string, unknown>) {
    const params = (message.params ?? {}) as Record<string, unknown>;
    if (message.method === 'Target.targetCreated') {
      const info = params.targetInfo as { targetId: string; type: string };
      if (info.type === 'page' || info.type === undefined) {
        this.target = info.targetId;
        for (const w of this.targetWaiters.splice(0)) w(info.targetId);
      }
    } else if (message.method === 'Target.targetDestroyed') {
      if (params.targetId === this.target) this.target = null;
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(params.message as string) as { id?: number; method?: string; params?: Record<string, unknown>; result?: unknown; error?: { message: string } };
      if (inner.id !== undefined) {
        const reply = this.replies.get(inner.id);
        this.replies.delete(inner.id);
        if (inner.error) reply?.reject(new Error(inner.error.message));
        else reply?.resolve(inner.result);
      } else if (inner.method) for (const l of this.listeners) l(inner.method, inner.params ?? {});
    }
  }

  async currentTarget(): Promise<string> {
    return this.target ?? new Promise((resolve) => this.targetWaiters.push(resolve));
  }

  async send(method: string, params: Record<string, unknown> = {}): Promise<unknown> {
    const targetId = await this.currentTarget();
    const id = this.nextId++;
    const reply = new Promise((resolve, reject) => this.replies.set(id, { resolve, reject }));
    this.socket.send(JSON.stringify({ id: this.nextId++, method: 'Target.sendMessageToTarget', params: { targetId, message: JSON.stringify({ id, method, params }) } }));
    return reply;
  }

  on(listener: (method: string, params: Record<string, unknown>) => void): () => void {
    this.listeners.push(listener);
    return () => this.listeners.splice(this.listeners.indexOf(listener), 1);
  }

  close() {
    this.socket.close();
  }
}

/** One profiled open: its samples and records, and the page's milestones to place them (ms from the navigation's start). */
interface Capture {
  samples: Sample[];
  records: TimelineRecord[];
  /** The inspector's clock (s) at the navigation's start (NaN when its stamp was not recorded). */
  zero: number;
  marks: Record<string, number>;
}

/**
 * The page's captures in the order they end: each is the Timeline's records since the one before and the
 * samples of its ScriptProfiler.trackingComplete (which can come after the page's next open has begun, so
 * each open takes the next capture in turn rather than what arrives while it runs).
 */
class Captures {
  private records: TimelineRecord[] = [];
  private done: { samples: Sample[]; records: TimelineRecord[] }[] = [];
  private waiting: ((capture: { samples: Sample[]; records: TimelineRecord[] }) => void)[] = [];
  constructor(inspector: Inspector) {
    inspector.on((method, params) => {
      if (method === 'Timeline.eventRecorded') this.records.push(params.record as TimelineRecord);
      if (method !== 'ScriptProfiler.trackingComplete') return;
      const capture = { samples: ((params.samples as { stackTraces?: Sample[] } | undefined)?.stackTraces ?? []) as Sample[], records: this.records };
      this.records = [];
      const waiter = this.waiting.shift();
      if (waiter) waiter(capture);
      else this.done.push(capture);
    });
  }

  next(): Promise<{ samples: Sample[]; records: TimelineRecord[] }> {
    const capture = this.done.shift();
    return capture ? Promise.resolve(capture) : new Promise((resolve) => this.waiting.push(resolve));
  }
}

async function profiledOpen(window: WebKitWindow, captures: Captures, url: string): Promise<Capture> {
  // The probe starts the engine's capture (console.profile) at the document's start and ends it at the
  // page's first task after the rows' frame: the span holds that frame's style, layout and paint.
  await window.open(url);
  const { samples, records } = await captures.next();
  const marks = await window.evaluate(() => {
    const w = window as unknown as { __openMarks: Record<string, number>; __documentStartAt: number; __rowsPaintedAt: number };
    return { ...w.__openMarks, 'document start': w.__documentStartAt, 'task after the frame': w.__rowsPaintedAt };
  }, null);
  // The probe stamped the document's start into the Timeline: that record's time on the inspector's clock,
  // less the page's own time of it, is the navigation's start on that clock.
  const stamp = flatten(records).find((r) => r.type === 'TimeStamp' && (r.data?.message as string | undefined) === 'tidewren document start');
  const zero = stamp ? stamp.startTime - marks['document start']! / 1000 : NaN;
  return { samples, records, zero, marks };
}

function flatten(records: TimelineRecord[]): TimelineRecord[] {
  const out: TimelineRecord[] = [];
  const walk = (r: TimelineRecord) => {
    out.push(r);
    for (const c of r.children ?? []) walk(c);
  };
  records.forEach(walk);
  return out;
}

/** Source positions of the build's chunks, through their source maps when the build wrote them. */
class Sources {
  private maps = new Map<string, TraceMap | null>();
  constructor(private dist: string | undefined) {}

  private mapOf(url: string): TraceMap | null {
    if (!this.maps.has(url)) {
      let map: TraceMap | null = null;
      const path = url ? new URL(url).pathname : '';
      const file = this.dist && path ? join(this.dist, path + '.map') : '';
      if (file && existsSync(file)) map = new TraceMap(readFileSync(file, 'utf8'));
      this.maps.set(url, map);
    }
    return this.maps.get(url)!;
  }

  /** The frame's function, its source file and line, and the package or directory it belongs to. */
  place(frame: StackFrame): { fn: string; module: string; pkg: string } {
    if (!frame.url) return { fn: frame.name || '(native)', module: '(engine)', pkg: '(engine)' };
    const chunk = new URL(frame.url).pathname;
    const map = this.mapOf(frame.url);
    let file = chunk;
    let line = frame.line;
    let name = frame.name;
    if (map) {
      const pos = originalPositionFor(map, { line: frame.line, column: Math.max(0, frame.column - 1) });
      if (pos.source) {
        file = pos.source.replace(/^.*?(node_modules\/|web\/src\/)/, (_, at: string) => (at === 'web/src/' ? 'src/' : at));
        line = pos.line ?? line;
        name = name || pos.name || '';
      }
    }
    const inPackage = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(file);
    const pkg = inPackage ? inPackage[1]! : file.startsWith('src/') ? file.split('/').slice(0, 3).join('/') : chunk;
    return { fn: `${name || '(anonymous)'}  ${file}:${line}`, module: file, pkg };
  }
}

interface Tally {
  self: Map<string, number>;
  total: Map<string, number>;
}
const tally = (): Tally => ({ self: new Map(), total: new Map() });
const add = (m: Map<string, number>, k: string, v: number) => m.set(k, (m.get(k) ?? 0) + v);

/** A Timeline record's line: what it was about (a script's file and line, a timer, a callback). */
function recordDetail(r: TimelineRecord): string {
  const d = r.data ?? {};
  const url = (d.url ?? d.scriptName) as string | undefined;
  if (url) return `${url.replace(/^https?:\/\/[^/]+/, '')}${d.scriptLine ?? d.lineNumber ? `:${String(d.scriptLine ?? d.lineNumber)}` : ''}`;
  const inner = (r.children ?? []).map((c) => c.type).filter((t, i, all) => all.indexOf(t) === i);
  return [d.type, d.name, d.message].filter(Boolean).join(' ') + (inner.length ? ` [${inner.join(', ')}]` : '');
}

function report(captures: Capture[], sources: Sources) {
  const byFn = tally();
  const byModule = tally();
  const byPkg = tally();
  const typeTotals = new Map<string, { ms: number; count: number }>();
  let samples = 0;
  // JavaScriptCore's samples carry no usable time here (most read 0 on the inspector's clock): each stands
  // for the sampling interval, and the span is the capture's own (console.profile to profileEnd).
  const ms = INTERVAL_US / 1000;
  for (const c of captures) {
    for (const s of c.samples) {
      samples++;
      const places = s.stackFrames.filter((f) => !(f.url ?? '').startsWith('user-script')).map((f) => sources.place(f));
      if (places.length === 0) continue;
      add(byFn.self, places[0]!.fn, ms);
      add(byModule.self, places[0]!.module, ms);
      add(byPkg.self, places[0]!.pkg, ms);
      for (const [t, key] of [
        [byFn.total, 'fn'],
        [byModule.total, 'module'],
        [byPkg.total, 'pkg'],
      ] as const)
        for (const k of new Set(places.map((p) => p[key]))) add(t, k, ms);
    }
    // The Timeline's records by type; a record inside one of its own type counts once.
    const walk = (r: TimelineRecord, open: Set<string>) => {
      const t = typeTotals.get(r.type) ?? { ms: 0, count: 0 };
      if (!open.has(r.type)) {
        t.ms += ((r.endTime ?? r.startTime) - r.startTime) * 1000;
        t.count++;
        typeTotals.set(r.type, t);
      }
      const inner = new Set(open).add(r.type);
      for (const child of r.children ?? []) walk(child, inner);
    };
    for (const r of c.records) walk(r, new Set());
  }
  const n = captures.length;
  const per = (v: number) => (v / n).toFixed(1).padStart(6);
  const table = (title: string, t: Tally) => {
    const rows = [...t.self.keys(), ...t.total.keys()].filter((k, i, all) => all.indexOf(k) === i);
    console.log(`\n${title}, by self time (ms an open: self, total):`);
    rows.sort((a, b) => (t.self.get(b) ?? 0) - (t.self.get(a) ?? 0));
    for (const k of rows.slice(0, TOP)) console.log(`  ${per(t.self.get(k) ?? 0)} ${per(t.total.get(k) ?? 0)}  ${k}`);
    console.log(`${title}, by total time:`);
    rows.sort((a, b) => (t.total.get(b) ?? 0) - (t.total.get(a) ?? 0));
    for (const k of rows.slice(0, TOP)) console.log(`  ${per(t.self.get(k) ?? 0)} ${per(t.total.get(k) ?? 0)}  ${k}`);
  };
  const marks = Object.keys(captures[0]!.marks);
  console.log(`${n} opens; page milestones (median ms from the navigation's start): ${marks.map((m) => `${m} ${median(captures.map((c) => c.marks[m] ?? NaN)).toFixed(0)}`).join('; ')}`);
  console.log(`${(samples / n).toFixed(0)} samples an open at ${INTERVAL_US} µs (${per(samples * ms).trim()} ms sampled)`);
  table('by package or directory', byPkg);
  table('by module', byModule);
  table('by function', byFn);
  console.log(`\nTimeline records in the capture (ms an open, count an open), by type:`);
  for (const [type, t] of [...typeTotals.entries()].sort((a, b) => b[1].ms - a[1].ms)) console.log(`  ${per(t.ms)} ${(t.count / n).toFixed(1).padStart(6)}  ${type}`);
  const last = captures[n - 1]!;
  if (Number.isFinite(last.zero)) {
    console.log(`\nthe last open's Timeline records of 0.5 ms or more (ms from the navigation's start):`);
    for (const r of [...last.records].sort((a, b) => a.startTime - b.startTime)) {
      const dur = ((r.endTime ?? r.startTime) - r.startTime) * 1000;
      if (dur >= 0.5) console.log(`  ${((r.startTime - last.zero) * 1000).toFixed(1).padStart(7)} +${dur.toFixed(1).padStart(6)}  ${r.type}  ${recordDetail(r)}`);
    }
  }
}

async function profile(dist: string | undefined, staticFile: string | null) {
  const server = benchServer(dist);
  await server.start();
  await server.stop();
  const { conversationId } = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES);
  await server.start();
  const port = await freePort();
  // The probe starts the capture at the document's start, ends it at the page's first task after the rows'
  // frame, and stamps the document's start into the Timeline, to place the records on the page's own clock.
  const stampStart = [
    `if (location.protocol.startsWith('http')) {`,
    `  window.__documentStartAt = performance.now();`,
    `  console.profile('tidewren open');`,
    `  console.timeStamp('tidewren document start');`,
    `  const report = window.__reportRowsPainted;`,
    `  window.__reportRowsPainted = (ms, frameAt) => { console.profileEnd('tidewren open'); report(ms, frameAt); };`,
    `}`,
  ].join('\n');
  const window = await openWebKitWindow({
    width: 1280,
    height: 800,
    probe: windowProbe(`${stampStart}\n(${OPEN_PROBE.toString()})();`),
    acceleration: 'never',
    cacheModel: 'document-viewer',
    inspectorPort: port,
    env: { JSC_sampleInterval: String(INTERVAL_US) },
  });
  let inspector: Inspector | null = null;
  try {
    await window.goto(`${server.origin}/`);
    await signInWindow(window, 'ada@example.com', DEMO_PASSWORD);
    inspector = await Inspector.connect(port);
    // With these the inspector's clock runs (the Timeline's records carry their times) and the Timeline
    // agent takes the page's console.profile as a capture of its own: samples and records.
    const stream = new Captures(inspector);
    for (const domain of ['Inspector', 'Page', 'Runtime', 'Console', 'Timeline']) await inspector.send(`${domain}.enable`);
    await inspector.send('Inspector.initialized');
    const url = `${server.origin}${PATH || `/c/${conversationId}`}`;
    // A warm-up open fills the HTTP cache, as the benches' do (its capture is left out).
    await profiledOpen(window, stream, url);
    const urls = [url];
    if (staticFile) {
      writeFileSync(staticFile, await staticCopy((fn, arg) => window.evaluate(fn, arg)));
      urls.push(`${server.origin}/${STATIC_COPY_NAME}`);
      await profiledOpen(window, stream, urls[1]!);
    }
    const captures: Capture[][] = urls.map(() => []);
    for (let i = 0; i < OPENS; i++) for (const [j, u] of urls.entries()) captures[j]!.push(await profiledOpen(window, stream, u));
    console.log(`WebKitGTK window, page build ${DIST ?? "(the harness's web/dist)"}, ${url}; JSC_sampleInterval ${INTERVAL_US} µs`);
    for (const [j, u] of urls.entries()) {
      if (urls.length > 1) console.log(`\n=== ${j === 0 ? 'the app' : 'the static copy of the same rows'}: ${u}`);
      report(captures[j]!, new Sources(dist));
    }
    if (JSON_FILE) writeFileSync(JSON_FILE, JSON.stringify(captures.length > 1 ? captures : captures[0]));
  } finally {
    inspector?.close();
    await window.close();
    await server.dispose();
  }
}

async function main() {
  if (STATIC) await withPageBuildAnd([STATIC_COPY_NAME], (dist, [file]) => profile(dist, file!));
  else await profile(DIST, null);
}

runBench(main);
