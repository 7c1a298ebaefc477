/**
 * The shell's memory with a conversation of 10 000 messages open, against MiniBrowser and Chromium showing
 * the same page. Started by conversation-memory.sh (beside this file), whose shell-session.sh builds the shell and provides
 * the display, the session bus and the unlocked keyring; see its header for the whole setup.
 *
 * Every browser gets a fresh profile (home and XDG directories) per run, runs in a session of its own
 * (setsid) and shows a window of the shell's size (1200 x 800) on the same display, headed:
 * - the shell: its embedded page, a token session from the keyring, LARKSPIN_SERVER at the server, started
 *   with a link to the conversation (which is also the first channel, where its start-up leads);
 * - MiniBrowser: the server's origin at /c/<id>, signed in by a cookie handed over in a cookie file;
 * - Chromium: an application window of the same address (`--app=<address>`: an application window is only
 *   made for the address given at the start; `--app=about:blank` then sent elsewhere is an ordinary browser
 *   window with its tab strip and new-tab page), signed in by the same kind of cookie. The cookie goes into
 *   the profile beforehand: Chromium is started once on it, given the cookie over the DevTools protocol and
 *   closed (which writes its cookie store), then started on it again, with no client attached, and measured.
 *   Its profile has thus seen one start before, where the other two start on fresh ones.
 *
 * The first paint is the moment the page has painted the conversation's newest rows, reported by a probe
 * in the page (paint-probe.js, beside this file, which conversation-memory.sh adds to the page copy all
 * three load): the first task after the frame that shows the rows at the list's foot, as a wall-clock time
 * sent to the server and read from its request log; the figure is that moment from the start of the
 * process. The memory figures are taken SETTLE_S seconds later.
 *
 * Like for like: one page (the same copy, probe included), one window size; the same engine settings on the
 * two WebKit sides, namely what the shell chooses for this machine (its "[larkspin] engine: ..." line,
 * printed) and, for MiniBrowser, which has no option for the acceleration policy,
 * WEBKIT_DISABLE_COMPOSITING_MODE=1 when the shell chose "never" (the same non-composited mode); Chromium as
 * an application window. One warm-up round of every browser first (not counted), then RUNS rounds, each
 * browser in turn, the order rotated from round to round (shell, MiniBrowser, Chromium; then MiniBrowser,
 * Chromium, shell; ...), so none always follows the same one. The figure is the proportional set size (PSS,
 * /proc/<pid>/smaps_rollup) summed over every process of the browser's session. PSS shares each page among
 * all the processes mapping it, so its file-backed part moves with whatever else runs on the machine
 * (another WebKit or Chromium maps the same libraries). Its anonymous part (Pss_Anon: heaps, the script
 * engine, caches; shared only among the forks of one tree) does not, and is printed beside it.
 *
 * With CPU_S set (idle-cpu.sh, beside this file), each browser then sits idle for CPU_S more seconds, no
 * input, its window shown, and the CPU time (user and system, /proc/<pid>/stat) of every process of its
 * session over that window is the figure, per process kind beside the whole tree. BROWSERS picks the
 * browsers (shell,minibrowser,chromium by default).
 */
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_FLAGS, TestServer } from '../../web/e2e/harness.js';
import { fail, keepShellToken, killSession, profile, SESSION_COOKIE, sessionPids, signIn, sleep } from './shell-process.js';
import { median } from '../web/bench-support.js';
import { seedConversation, type LongConversation } from '../web/long-conversation.js';

const env = (name: string, fallback: string) => process.env[name] || fallback;
const RUNS = Number(env('RUNS', '3'));
const MESSAGES = Number(env('MESSAGES', '10000'));
const SETTLE_S = Number(env('SETTLE_S', '15'));
const OPEN_TIMEOUT_S = 120;
const WORK = env('LARKSPIN_BENCH_WORK', '/tmp');
const SHELL = process.env.LARKSPIN_BENCH_SHELL ?? '';
const PAGE_DIST = process.env.LARKSPIN_BENCH_DIST ?? '';
const MINIBROWSER = env('MINIBROWSER', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser');
const SHOTS = process.env.SHOTS ?? '';
const TRACE = process.env.TRACE === '1';
const TIMELINE = process.env.TIMELINE === '1';
const CPU_S = Number(env('CPU_S', '0'));
const TICKS_PER_S = 100;
const WIDTH = 1200;
const HEIGHT = 800;
// The browsers' own flags (besides the fresh profile): Chromium takes the end-to-end tests' flags.
const CHROMIUM_ARGS = [...CHROMIUM_FLAGS, '--password-store=basic', '--no-default-browser-check', `--window-size=${WIDTH},${HEIGHT}`, '--window-position=0,0'];
// The path of the probe's report; the rest of the path is the paint's wall-clock time in milliseconds.
const PAINT_REPORT = '/api/bench/rows-painted/';
// What the shell chose for this machine, read from its log in the warm-up round; MiniBrowser's environment
// follows it.
let shellEngineLine = '';
const minibrowserEnv: Record<string, string> = {};

type Kind = 'minibrowser' | 'chromium' | 'shell';
const LABEL: Record<Kind, string> = { minibrowser: 'MiniBrowser', chromium: 'Chromium', shell: 'shell' };

interface Memory {
  pssKiB: number;
  /** The anonymous part of the PSS. */
  anonKiB: number;
}

interface Sample extends Memory {
  /** The session's processes by command name, with their counts ("WebKitWebProcess", "chromium x6"). */
  processes: string;
  openS: number;
  geometry: string;
  /** CPU seconds of the whole tree over the idle window (CPU_S), and of each process name in it. */
  cpuS: number;
  cpuByName: Map<string, number>;
}

const mib = (kib: number) => (kib / 1024).toFixed(1);

function processNames(pids: number[]): string {
  const counts = new Map<string, number>();
  for (const pid of pids) {
    let name = '?';
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      // gone meanwhile
    }
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts].map(([name, n]) => (n > 1 ? `${name} x${n}` : name)).join(', ');
}

/** Each process's command name, PSS and its anonymous part in MiB, largest first. */
function perProcess(pids: number[]): string {
  return pids
    .map((pid) => {
      let name = '?';
      try {
        name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      } catch {
        // gone meanwhile
      }
      return { name, ...memoryOf([pid]) };
    })
    .sort((a, b) => b.pssKiB - a.pssKiB)
    .map((p) => `${p.name} ${mib(p.pssKiB)} (anon. ${mib(p.anonKiB)})`)
    .join(', ');
}

function memoryOf(pids: number[]): Memory {
  const out: Memory = { pssKiB: 0, anonKiB: 0 };
  const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      out.pssKiB += field(rollup, 'Pss');
      out.anonKiB += field(rollup, 'Pss_Anon');
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** Each process's name and CPU time so far (user and system, every thread), in clock ticks. */
function cpuTicks(pids: number[]): Map<number, { name: string; ticks: number }> {
  const out = new Map<number, { name: string; ticks: number }>();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      // Fields after the command name: state is the 3rd field of the line, utime the 14th, stime the 15th.
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, { name, ticks: Number(rest[11]) + Number(rest[12]) });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** The CPU seconds each process name of the session spent over `seconds` from now, and their sum. */
async function idleCpu(sid: number, seconds: number): Promise<{ total: number; byName: Map<string, number> }> {
  const before = cpuTicks(sessionPids(sid));
  await sleep(seconds * 1000);
  const after = cpuTicks(sessionPids(sid));
  const byName = new Map<string, number>();
  let total = 0;
  // A process started within the window counts whole; one that ended within it is lost (none does here).
  for (const [pid, { name, ticks }] of after) {
    const spent = (ticks - (before.get(pid)?.ticks ?? 0)) / TICKS_PER_S;
    byName.set(name, (byName.get(name) ?? 0) + spent);
    total += spent;
  }
  return { total, byName };
}

/** The X window of the session's processes showing something, once it is mapped. */
async function windowOf(sid: number, timeoutMs: number): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    for (const pid of sessionPids(sid)) {
      const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'], { encoding: 'utf8' });
      const id = r.stdout.split('\n').find((l) => l.trim() !== '');
      if (id) return id.trim();
    }
    await sleep(200);
  }
  return '';
}

function geometryOf(window: string): string {
  if (!window) return '?';
  const r = spawnSync('xdotool', ['getwindowgeometry', window], { encoding: 'utf8' });
  return /Geometry: (\S+)/.exec(r.stdout)?.[1] ?? '?';
}

async function waitForDevTools(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('Chromium gave no DevTools address:\n' + seen)), 60_000);
    child.stderr!.on('data', (chunk: Buffer) => {
      seen += chunk.toString();
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]!);
      }
    });
  });
}

/**
 * What a browser needs before its start, outside the time measured: MiniBrowser its cookie file, Chromium
 * the cookie in its profile (one start of its own, closed again). Answers the browser's arguments.
 */
async function prepare(kind: Kind, dir: string, server: string, convo: LongConversation): Promise<string[]> {
  const url = `${server}/c/${convo.conversationId}`;
  mkdirSync(dir, { recursive: true });
  switch (kind) {
    case 'shell':
      return [`tidewren://c/${convo.workspaceId}/${convo.conversationId}`];
    case 'minibrowser': {
      // A cookie file in the text format the engine's cookie jar reads: host, subdomains, path, secure,
      // expiry, name, value; "#HttpOnly_" marks an HTTP-only cookie.
      const cookies = join(dir, 'cookies.txt');
      const expiry = Math.floor(Date.now() / 1000) + 86_400;
      const value = await signIn(server, 'cookie');
      writeFileSync(cookies, `#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t${expiry}\t${SESSION_COOKIE}\t${value}\n`);
      return [`--cookies-file=${cookies}`, url];
    }
    case 'chromium': {
      const profileArgs = [...CHROMIUM_ARGS, `--user-data-dir=${join(dir, 'chromium')}`];
      const child = spawn(CHROMIUM, [...profileArgs, '--remote-debugging-port=0', 'about:blank'], {
        env: profile(dir),
        detached: true,
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      try {
        const browser = await chromium.connectOverCDP(await waitForDevTools(child));
        const context = browser.contexts()[0] ?? fail('Chromium has no default context');
        const value = await signIn(server, 'cookie');
        // A lasting cookie (with an expiry), which the profile keeps across the restart.
        await context.addCookies([
          { name: SESSION_COOKIE, value, url: server, httpOnly: true, sameSite: 'Lax', expires: Math.floor(Date.now() / 1000) + 86_400 },
        ]);
        const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
        const session = await browser.newBrowserCDPSession();
        // Closing the browser this way ends it as a user would, which writes the cookie store out.
        await session.send('Browser.close').catch(() => {});
        await Promise.race([exited, sleep(30_000)]);
      } finally {
        await killSession(child);
      }
      return [...profileArgs, `--app=${url}`];
    }
  }
}

function start(kind: Kind, dir: string, server: string, args: string[]): ChildProcess {
  const base = profile(dir);
  switch (kind) {
    case 'shell': {
      const env: NodeJS.ProcessEnv = { ...base, LARKSPIN_SERVER: server };
      const child = spawn(SHELL, args, {
        env,
        detached: true,
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let log = '';
      child.stderr!.on('data', (chunk: Buffer) => {
        if (TIMELINE) for (const text of chunk.toString().split('\n')) if (text.trim()) shellLines.push({ at: Date.now(), text: text.trim() });
        log += chunk.toString();
        const line = /\[larkspin\] engine: [^\n]*/.exec(log)?.[0];
        if (line && !shellEngineLine) {
          shellEngineLine = line;
          if (/hardware acceleration never/.test(line)) minibrowserEnv.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
        }
      });
      return child;
    }
    case 'minibrowser':
      return spawn(MINIBROWSER, args, { env: { ...base, ...minibrowserEnv }, detached: true, stdio: ['ignore', 'ignore', 'ignore'] });
    case 'chromium':
      return spawn(CHROMIUM, args, { env: base, detached: true, stdio: ['ignore', 'ignore', 'ignore'] });
  }
}

/** The wall-clock time of the first report of the rows painted in the server's log after `from` characters of it, once there is one. */
function paintReported(from: number): number | null {
  for (const text of server.printed.slice(from).split('\n')) {
    const at = text.indexOf(PAINT_REPORT);
    if (at < 0) continue;
    const ms = Number(/^[\d.]+/.exec(text.slice(at + PAINT_REPORT.length))?.[0]);
    if (Number.isFinite(ms)) return ms;
  }
  return null;
}

async function measure(kind: Kind, run: number, origin: string, convo: LongConversation): Promise<Sample> {
  const dir = join(WORK, `${kind}-${run}`);
  const args = await prepare(kind, dir, origin, convo);
  const logFrom = server.printed.length;
  const began = Date.now();
  const child = start(kind, dir, origin, args);
  try {
    const window = (await windowOf(child.pid!, 60_000)) || fail(`${LABEL[kind]} showed no window within 60 s`);
    // MiniBrowser has no size option; the other two open at the size already.
    if (kind === 'minibrowser') spawnSync('xdotool', ['windowsize', window, String(WIDTH), String(HEIGHT)]);
    const deadline = began + OPEN_TIMEOUT_S * 1000;
    let paintedAt: number | null;
    while ((paintedAt = paintReported(logFrom)) === null) {
      if (Date.now() > deadline) fail(`${LABEL[kind]} did not paint the conversation within ${OPEN_TIMEOUT_S} s`);
      if (child.exitCode !== null) fail(`${LABEL[kind]} ended (${child.exitCode}) before painting the conversation`);
      await sleep(40);
    }
    const openS = (paintedAt - began) / 1000;
    if (TIMELINE) console.log(`  ${LABEL[kind]} ${run}, open after ${openS.toFixed(2)} s:\n${timeline(began, Date.now())}`);
    for (let t = 0; t < SETTLE_S; t++) {
      await sleep(1000);
      if (TRACE) console.log(`  ${LABEL[kind]} +${t + 1} s: ${perProcess(sessionPids(child.pid!))}`);
    }
    const pids = sessionPids(child.pid!);
    const memory = memoryOf(pids);
    const cpu = CPU_S > 0 ? await idleCpu(child.pid!, CPU_S) : { total: 0, byName: new Map<string, number>() };
    const sample = { ...memory, processes: processNames(pids), openS, geometry: geometryOf(window), cpuS: cpu.total, cpuByName: cpu.byName };
    if (sample.geometry !== `${WIDTH}x${HEIGHT}`) fail(`${LABEL[kind]}'s window is ${sample.geometry}, not ${WIDTH}x${HEIGHT}`);
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      spawnSync('import', ['-window', 'root', join(SHOTS, `${kind}-${run}.png`)]);
    }
    return sample;
  } finally {
    await killSession(child);
    rmSync(dir, { recursive: true, force: true });
  }
}

let server: TestServer;
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const shellLines: { at: number; text: string }[] = [];

/**
 * The requests the server saw between two moments, each at its time from the first (a line of the
 * server's request log each), with the shell's own log lines at the time they were read.
 */
function timeline(from: number, to: number): string {
  const lines: { at: number; text: string }[] = [];
  // The shell's own log lines, at the time the bench read them.
  for (const line of shellLines.splice(0)) {
    if (line.at >= from && line.at <= to) lines.push({ at: line.at, text: line.text });
  }
  for (const text of server.printed.split('\n')) {
    let entry: { time?: number; msg?: string; req?: { method?: string; path?: string } };
    try {
      entry = JSON.parse(text) as typeof entry;
    } catch {
      continue;
    }
    const { time, req } = entry;
    if (typeof time !== 'number' || time < from || time > to || !req?.path || entry.msg !== 'incoming request') continue;
    lines.push({ at: time, text: `${req.method} ${req.path}` });
  }
  return lines
    .sort((a, b) => a.at - b.at)
    .map((line) => `    +${String(line.at - from).padStart(5)} ms  ${line.text}`)
    .join('\n');
}

async function main() {
  if (!SHELL) fail('LARKSPIN_BENCH_SHELL is not set: start this through conversation-memory.sh');
  const serverEnv: Record<string, string> = PAGE_DIST ? { TIDEWREN_WEB_DIST: PAGE_DIST } : {};
  // The request log carries the probe's reports of the first paint (it costs the server a little, alike for
  // all three).
  serverEnv.TIDEWREN_LOG = '1';
  server = new TestServer(serverEnv);
  try {
    await server.start();
    await server.stop();
    // "archive" is the first channel by name, so the shell's start-up leads to it as well as its link.
    const convo = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES, 'archive');
    await server.start();
    const origin = server.origin;
    const shellToken = await signIn(origin, 'token');
    keepShellToken(origin, shellToken);

    const kinds = env('BROWSERS', 'shell,minibrowser,chromium').split(',') as Kind[];
    if (kinds[0] !== 'shell' || !kinds.every((k) => k in LABEL)) fail('BROWSERS: shell first, then minibrowser and/or chromium');
    const samples: Record<Kind, Sample[]> = { minibrowser: [], chromium: [], shell: [] };
    // Warm-up: every browser once (the shell first, whose log says which engine settings MiniBrowser gets).
    for (const kind of kinds) {
      const s = await measure(kind, 0, origin, convo);
      console.log(`warm-up ${LABEL[kind].padEnd(11)} open after ${s.openS.toFixed(2)} s (not counted)`);
    }
    console.log(`shell: ${SHELL} tidewren://c/<workspace>/<conversation> (LARKSPIN_SERVER=${origin}, token in the keyring)`);
    console.log(`  its choice: ${shellEngineLine || '(no engine line in its log)'}`);
    const mbEnv = Object.entries(minibrowserEnv).map(([k, v]) => `${k}=${v} `).join('');
    console.log(`MiniBrowser: ${mbEnv}${MINIBROWSER} --cookies-file=<profile>/cookies.txt ${origin}/c/<conversation>`);
    console.log(`  (MiniBrowser has no option for the cache model; it keeps its own)`);
    if (kinds.includes('chromium')) {
      console.log(`Chromium: ${CHROMIUM} ${CHROMIUM_ARGS.join(' ')} --user-data-dir=<profile> --app=${origin}/c/<conversation>`);
      console.log(`  (the profile's cookie set over DevTools in a start of its own before, closed again; no client attached to the measured start)`);
    }
    console.log(`first paint: the page's report of the conversation's newest rows painted, from the start of the process`);
    for (let r = 1; r <= RUNS; r++) {
      const order = kinds.map((_, i) => kinds[(i + r - 1) % kinds.length]!);
      for (const kind of order) {
        const s = await measure(kind, r, origin, convo);
        samples[kind].push(s);
        console.log(
          `run ${r} ${LABEL[kind].padEnd(11)} PSS ${mib(s.pssKiB).padStart(7)} MiB, anonymous ${mib(s.anonKiB).padStart(7)} MiB, first paint (open) after ${s.openS.toFixed(2)} s, window ${s.geometry}, processes: ${s.processes}` +
            (CPU_S > 0 ? `, idle CPU ${s.cpuS.toFixed(2)} s (${[...s.cpuByName].map(([n, c]) => `${n} ${c.toFixed(2)}`).join(', ')}), load ${loadAverage()}` : ''),
        );
      }
    }

    const pss = (kind: Kind) => median(samples[kind].map((s) => s.pssKiB));
    const anon = (kind: Kind) => median(samples[kind].map((s) => s.anonKiB));
    const paint = (kind: Kind) => median(samples[kind].map((s) => s.openS));
    const ratio = (a: number, b: number) => (a / b).toFixed(2);
    const range = (xs: number[], show: (x: number) => string) => `${show(Math.min(...xs))} to ${show(Math.max(...xs))}`;
    console.log('');
    console.log(`${MESSAGES} messages open, whole process tree ${SETTLE_S} s after the rows were painted, median of ${RUNS} runs (range):`);
    console.log(`  ${''.padEnd(11)} ${'PSS'.padStart(11)}  ${'anonymous part'}  first paint`);
    for (const kind of kinds) {
      const own = samples[kind];
      console.log(
        `  ${LABEL[kind].padEnd(11)} ${mib(pss(kind)).padStart(7)} MiB (${range(own.map((s) => s.pssKiB), mib)})  ${mib(anon(kind)).padStart(7)} MiB (${range(own.map((s) => s.anonKiB), mib)})  ${paint(kind).toFixed(2)} s (${range(own.map((s) => s.openS), (x) => x.toFixed(2))})`,
      );
    }
    for (const other of kinds.slice(1)) {
      console.log(`first-paint ratio shell / ${LABEL[other]}: ${ratio(paint('shell'), paint(other))}`);
      console.log(`memory ratio shell / ${LABEL[other]}: ${ratio(pss('shell'), pss(other))} (anonymous part: ${ratio(anon('shell'), anon(other))})`);
    }
    if (CPU_S > 0) {
      const cpu = (kind: Kind) => median(samples[kind].map((s) => s.cpuS));
      const names = (kind: Kind) => [...new Set(samples[kind].flatMap((s) => [...s.cpuByName.keys()]))];
      console.log('');
      console.log(`idle CPU over ${CPU_S} s, ${SETTLE_S} s after the rows were painted, median of ${RUNS} runs (range), whole tree and per process:`);
      for (const kind of kinds) {
        const own = samples[kind].map((s) => s.cpuS);
        const parts = names(kind).map((n) => {
          const xs = samples[kind].map((s) => s.cpuByName.get(n) ?? 0);
          return `${n} ${median(xs).toFixed(2)} (${range(xs, (x) => x.toFixed(2))})`;
        });
        console.log(`  ${LABEL[kind].padEnd(11)} ${cpu(kind).toFixed(2)} s (${range(own, (x) => x.toFixed(2))}), ${((100 * cpu(kind)) / CPU_S).toFixed(2)} % of a core; ${parts.join(', ')}`);
      }
      const web = (kind: Kind) => median(samples[kind].map((s) => s.cpuByName.get('WebKitWebProces') ?? 0));
      for (const other of kinds.slice(1)) {
        console.log(`idle CPU ratio shell / ${LABEL[other]}: ${ratio(cpu('shell'), cpu(other))}` + (other === 'minibrowser' ? ` (web process: ${ratio(web('shell'), web('minibrowser'))})` : ''));
      }
    }
  } finally {
    await server.dispose();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
