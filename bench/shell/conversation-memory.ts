/**
 * The shell's memory with a conversation of 10 000 messages open, against MiniBrowser and Chromium showing
 * the same page. Started by conversation-memory.sh (beside this file), which builds the shell and provides
 * the display, the session bus and the unlocked keyring; see its header for the whole setup.
 *
 * Every browser gets a fresh profile (home and XDG directories) per run, runs in a session of its own
 * (setsid) and shows a window of the shell's size (1200 x 800) on the same display, headed:
 * - the shell: its embedded page, a token session from the keyring, LARKSPIN_SERVER at the server, started
 *   with a link to the conversation (which is also the first channel, where its start-up leads);
 * - MiniBrowser: the server's origin at /c/<id>, signed in by a cookie handed over in a cookie file;
 * - Chromium: the same address, signed in by the same kind of cookie, set over the DevTools protocol
 *   before the page is opened; the client then lets go of the browser before anything is measured.
 *
 * The conversation counts as open when the server sees Ada mark it read, which the page does once the
 * conversation's rows are on screen (before each start her read position is moved back before the newest
 * message of others, so every page has to mark it again): that moment, from the start of the process, is
 * the first paint of the signed-in page. The memory figures are taken SETTLE_S seconds later.
 *
 * Like for like: one window size; the same engine settings on the two WebKit sides, namely what the shell
 * chooses for this machine (its "[larkspin] engine: ..." line, printed) and, for MiniBrowser, which has no
 * option for the acceleration policy, WEBKIT_DISABLE_COMPOSITING_MODE=1 when the shell chose "never" (the
 * same non-composited mode); Chromium as an application window (--app). One warm-up round of every
 * browser first (not counted), then RUNS rounds, each browser in turn. The figure is the proportional set size (PSS,
 * /proc/<pid>/smaps_rollup) summed over every process of the browser's session. PSS shares each page among
 * all the processes mapping it, so its file-backed part moves with whatever else runs on the machine
 * (another WebKit or Chromium maps the same libraries). Its anonymous part (Pss_Anon: heaps, the script
 * engine, caches; shared only among the forks of one tree) does not, and is printed beside it.
 */
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_FLAGS, DEMO_PASSWORD, TestServer } from '../../web/e2e/harness.js';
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
const WIDTH = 1200;
const HEIGHT = 800;
const SESSION_COOKIE = 'tw_session';
// The shell's keyring item for its session token: schema, service and account.
const keyringAttributes = (server: string) => [
  'xdg:schema',
  'app.tidewren.desktop.Secret',
  'service',
  'app.tidewren.desktop',
  'account',
  `session@${server}`,
];

// The browsers' own flags (besides the fresh profile): Chromium takes the end-to-end tests' flags.
const CHROMIUM_ARGS = [...CHROMIUM_FLAGS, '--password-store=basic', '--no-default-browser-check', `--window-size=${WIDTH},${HEIGHT}`, '--window-position=0,0'];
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
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
};
const mib = (kib: number) => (kib / 1024).toFixed(1);

function fail(message: string): never {
  throw new Error(message);
}

/** The pids whose session is `sid` (the browser's leader, started with setsid), zombies left out. */
function sessionPids(sid: number): number[] {
  const out: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // Fields after the command name (which may hold spaces and parentheses): state ppid pgrp session ...
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (rest[0] !== 'Z' && Number(rest[3]) === sid) out.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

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

async function killSession(child: ChildProcess): Promise<void> {
  const sid = child.pid!;
  for (let i = 0; i < 100; i++) {
    const pids = sessionPids(sid);
    if (pids.length === 0) return;
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // gone meanwhile
      }
    }
    await sleep(100);
  }
  fail(`the processes of session ${sid} did not end`);
}

/** Runs a command to its end; answers its standard output, failing on a non-zero status. */
function run(cmd: string, args: string[], input?: string): string {
  const r = spawnSync(cmd, args, { input, encoding: 'utf8' });
  if (r.status !== 0) fail(`${cmd} ${args.join(' ')}: ${r.stderr || r.status}`);
  return r.stdout;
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

class Api {
  constructor(
    readonly origin: string,
    private readonly token: string,
  ) {}

  async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await fetch(`${this.origin}/api${path}`, {
      method,
      headers: { authorization: `Bearer ${this.token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) fail(`${method} ${path}: ${res.status} ${await res.text()}`);
    return (res.status === 204 ? null : await res.json()) as T;
  }

  async unread(conversationId: string): Promise<number> {
    const list = await this.call<{ conversations: { id: string; unreadCount: number }[] }>('GET', '/conversations');
    return list.conversations.find((c) => c.id === conversationId)?.unreadCount ?? fail('the conversation is not listed');
  }
}

/** Signs Ada in; `token` answers the session token, `cookie` the value of the session cookie set. */
async function signIn(origin: string, session: 'token' | 'cookie'): Promise<string> {
  const res = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'ada@example.com', password: DEMO_PASSWORD, session }),
  });
  if (!res.ok) fail(`sign-in: ${res.status}`);
  if (session === 'token') return ((await res.json()) as { sessionToken: string }).sessionToken;
  const cookie = res.headers.getSetCookie().find((c) => c.startsWith(`${SESSION_COOKIE}=`)) ?? fail('no session cookie');
  return cookie.slice(SESSION_COOKIE.length + 1).split(';')[0]!;
}

/** A fresh profile: home and XDG directories of its own (the runtime directory, with the keyring, stays). */
function profile(dir: string): NodeJS.ProcessEnv {
  for (const sub of ['home', 'data', 'config', 'cache', 'crash']) mkdirSync(join(dir, sub), { recursive: true });
  return {
    ...process.env,
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    LARKSPIN_CRASH_DIR: join(dir, 'crash'),
  };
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

async function start(kind: Kind, dir: string, server: string, convo: LongConversation): Promise<ChildProcess> {
  const base = profile(dir);
  const url = `${server}/c/${convo.conversationId}`;
  switch (kind) {
    case 'shell': {
      const env: NodeJS.ProcessEnv = { ...base, LARKSPIN_SERVER: server };
      const child = spawn(SHELL, [`tidewren://c/${convo.workspaceId}/${convo.conversationId}`], {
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
    case 'minibrowser': {
      // A cookie file in the text format the engine's cookie jar reads: host, subdomains, path, secure,
      // expiry, name, value; "#HttpOnly_" marks an HTTP-only cookie.
      const cookies = join(dir, 'cookies.txt');
      const expiry = Math.floor(Date.now() / 1000) + 86_400;
      const value = await signIn(server, 'cookie');
      writeFileSync(cookies, `#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t${expiry}\t${SESSION_COOKIE}\t${value}\n`);
      return spawn(MINIBROWSER, [`--cookies-file=${cookies}`, url], {
        env: { ...base, ...minibrowserEnv },
        detached: true,
        stdio: ['ignore', 'ignore', 'ignore'],
      });
    }
    case 'chromium': {
      // An application window (--app), as a user would run the chat; its page is sent to the conversation
      // once the cookie is in.
      const child = spawn(CHROMIUM, [...CHROMIUM_ARGS, `--user-data-dir=${join(dir, 'chromium')}`, '--remote-debugging-port=0', '--app=about:blank'], {
        env: base,
        detached: true,
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      const ws = await waitForDevTools(child);
      const browser = await chromium.connectOverCDP(ws);
      const context = browser.contexts()[0] ?? fail('Chromium has no default context');
      const value = await signIn(server, 'cookie');
      await context.addCookies([{ name: SESSION_COOKIE, value, url: server, httpOnly: true, sameSite: 'Lax' }]);
      const page = context.pages()[0] ?? (await context.newPage());
      await page.goto(url, { waitUntil: 'commit' });
      // Lets go of the browser (it keeps running) so no client is attached while it is measured.
      await browser.close();
      child.stderr!.resume();
      return child;
    }
  }
}

async function measure(kind: Kind, run: number, server: string, convo: LongConversation, ada: Api): Promise<Sample> {
  // Ada's read position back before the newest message of others: the page has to mark the conversation
  // read once it shows it.
  await ada.call('POST', `/messages/${convo.lastFromOthersId}/unread-from`, {});
  if ((await ada.unread(convo.conversationId)) < 1) fail('the conversation is not unread before the start');
  const dir = join(WORK, `${kind}-${run}`);
  const began = Date.now();
  const child = await start(kind, dir, server, convo);
  try {
    const window = (await windowOf(child.pid!, 60_000)) || fail(`${LABEL[kind]} showed no window within 60 s`);
    // MiniBrowser has no size option; the other two open at the size already.
    if (kind === 'minibrowser') spawnSync('xdotool', ['windowsize', window, String(WIDTH), String(HEIGHT)]);
    const deadline = began + OPEN_TIMEOUT_S * 1000;
    while ((await ada.unread(convo.conversationId)) !== 0) {
      if (Date.now() > deadline) fail(`${LABEL[kind]} did not open the conversation within ${OPEN_TIMEOUT_S} s`);
      if (child.exitCode !== null) fail(`${LABEL[kind]} ended (${child.exitCode}) before opening the conversation`);
      await sleep(40);
    }
    const openS = (Date.now() - began) / 1000;
    if (TIMELINE) console.log(`  ${LABEL[kind]} ${run}, open after ${openS.toFixed(2)} s:\n${timeline(began, Date.now())}`);
    for (let t = 0; t < SETTLE_S; t++) {
      await sleep(1000);
      if (TRACE) console.log(`  ${LABEL[kind]} +${t + 1} s: ${perProcess(sessionPids(child.pid!))}`);
    }
    const pids = sessionPids(child.pid!);
    const sample = { ...memoryOf(pids), processes: processNames(pids), openS, geometry: geometryOf(window) };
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
const shellLines: { at: number; text: string }[] = [];

/**
 * The requests the server saw between two moments, each at its time from the first (a line of the
 * server's request log each), with the shell's own log lines at the time they were read. The conversation list is left out: the bench asks for it every 40 ms to
 * see the conversation marked read, which hides the page's own request of it.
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
    if (req.path === '/api/conversations' || req.path.endsWith('/unread-from')) continue;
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
  // The request log costs the server a little: on only for the timeline.
  if (TIMELINE) serverEnv.TIDEWREN_LOG = '1';
  server = new TestServer(serverEnv);
  try {
    await server.start();
    await server.stop();
    // "archive" is the first channel by name, so the shell's start-up leads to it as well as its link.
    const convo = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES, 'archive');
    await server.start();
    const origin = server.origin;
    const shellToken = await signIn(origin, 'token');
    run('secret-tool', ['store', `--label=Tidewren sign-in (session@${origin})`, ...keyringAttributes(origin)], shellToken);
    if (run('secret-tool', ['lookup', ...keyringAttributes(origin)]) !== shellToken) fail('the keyring does not hold the token');
    const ada = new Api(origin, shellToken);

    const kinds: Kind[] = ['shell', 'minibrowser', 'chromium'];
    const samples: Record<Kind, Sample[]> = { minibrowser: [], chromium: [], shell: [] };
    // Warm-up: every browser once (the shell first, whose log says which engine settings MiniBrowser gets).
    for (const kind of kinds) {
      const s = await measure(kind, 0, origin, convo, ada);
      console.log(`warm-up ${LABEL[kind].padEnd(11)} open after ${s.openS.toFixed(2)} s (not counted)`);
    }
    console.log(`shell: ${SHELL} tidewren://c/<workspace>/<conversation> (LARKSPIN_SERVER=${origin}, token in the keyring)`);
    console.log(`  its choice: ${shellEngineLine || '(no engine line in its log)'}`);
    const mbEnv = Object.entries(minibrowserEnv).map(([k, v]) => `${k}=${v} `).join('');
    console.log(`MiniBrowser: ${mbEnv}${MINIBROWSER} --cookies-file=<profile>/cookies.txt ${origin}/c/<conversation>`);
    console.log(`  (MiniBrowser has no option for the cache model; it keeps its own)`);
    console.log(`Chromium: ${CHROMIUM} ${CHROMIUM_ARGS.join(' ')} --user-data-dir=<profile> --remote-debugging-port=0 --app=about:blank`);
    console.log(`  (cookie set and ${origin}/c/<conversation> opened in the application window over DevTools, then the client detached)`);
    for (let r = 1; r <= RUNS; r++) {
      for (const kind of kinds) {
        const s = await measure(kind, r, origin, convo, ada);
        samples[kind].push(s);
        console.log(
          `run ${r} ${LABEL[kind].padEnd(11)} PSS ${mib(s.pssKiB).padStart(7)} MiB, anonymous ${mib(s.anonKiB).padStart(7)} MiB, first paint (open) after ${s.openS.toFixed(2)} s, window ${s.geometry}, processes: ${s.processes}`,
        );
      }
    }

    const pss = (kind: Kind) => median(samples[kind].map((s) => s.pssKiB));
    const anon = (kind: Kind) => median(samples[kind].map((s) => s.anonKiB));
    const paint = (kind: Kind) => median(samples[kind].map((s) => s.openS));
    const ratio = (a: number, b: number) => (a / b).toFixed(2);
    console.log('');
    console.log(`${MESSAGES} messages open, whole process tree ${SETTLE_S} s after the conversation was marked read, median of ${RUNS} runs:`);
    console.log(`  ${''.padEnd(11)} ${'PSS'.padStart(11)}  ${'anonymous part'}  first paint`);
    for (const kind of kinds) {
      console.log(`  ${LABEL[kind].padEnd(11)} ${mib(pss(kind)).padStart(7)} MiB  ${mib(anon(kind)).padStart(7)} MiB      ${paint(kind).toFixed(2)} s`);
    }
    console.log(`first-paint ratio shell / MiniBrowser: ${ratio(paint('shell'), paint('minibrowser'))} (Chromium: ${ratio(paint('shell'), paint('chromium'))})`);
    console.log(`memory ratio shell / MiniBrowser: ${ratio(pss('shell'), pss('minibrowser'))} (anonymous part: ${ratio(anon('shell'), anon('minibrowser'))})`);
    console.log(`memory ratio shell / Chromium: ${ratio(pss('shell'), pss('chromium'))} (anonymous part: ${ratio(anon('shell'), anon('chromium'))})`);
  } finally {
    await server.dispose();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
