// A page bench's WebKitGTK side: a bare WebKitGTK window (webkit-window.py, Debian's python3-gi with the
// shell's engine, WebKit2 4.1) with the shell's engine settings, in an Xvfb display of its own, driven by
// JSON lines. The probe script goes into every top document at its start.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const DRIVER = join(dirname(fileURLToPath(import.meta.url)), 'webkit-window.py');

export interface WebKitWindowOptions {
  width: number;
  height: number;
  /** The script run at the start of every top document. */
  probe: string;
  /** The shell's choices on this machine: hardware acceleration and cache model (its log's engine line). */
  acceleration?: 'never' | 'always' | 'default';
  cacheModel?: 'document-viewer' | 'document-browser' | 'web-browser' | 'default';
  /** Serves Web Inspector's protocol at http://127.0.0.1:PORT/ (developer extras on). */
  inspectorPort?: number;
  /** More of the window's environment (its web process inherits it: JavaScriptCore's options, say). */
  env?: Record<string, string>;
}

/** When an open's rows were painted, in ms from the navigation's start. */
export interface OpenTimes {
  /** The window's first draw of the view after the requestAnimationFrame callback of the frame that shows them. */
  drawn: number;
  /** The page's own: the first task it ran after that frame (a timer, queued behind the tasks already posted). */
  taskAfterFrame: number;
}

export interface WebKitWindow {
  /** Opens `url` from about:blank; answers once its rows were painted and drawn into the window. */
  open(url: string): Promise<OpenTimes>;
  /** Goes to `url` and answers once it has loaded. */
  goto(url: string): Promise<void>;
  /** Runs `fn(arg)` in the page (its source is sent, so it may use only what the page has) and answers its result. */
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<Awaited<R>>;
  /** The window's web processes (WebKitWebProcess), for a profiler. */
  webProcesses(): number[];
  close(): Promise<void>;
}

function childrenOf(pid: number): number[] {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

const commandOf = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};

export async function openWebKitWindow(options: WebKitWindowOptions): Promise<WebKitWindow> {
  const dir = mkdtempSync(join(tmpdir(), 'tidewren-webkit-window-'));
  const probeFile = join(dir, 'probe.js');
  writeFileSync(probeFile, options.probe);
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((resolve, reject) => {
    let text = '';
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: `:${display}`,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    // A profile of its own: the HTTP cache starts empty, as Chromium's does.
    HOME: dir,
    XDG_CACHE_HOME: join(dir, 'cache'),
    XDG_DATA_HOME: join(dir, 'data'),
    ...options.env,
  };
  // The engine's sandbox needs user namespaces, which containers running as root often lack.
  if (process.getuid?.() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
  const driver: ChildProcess = spawn(
    '/usr/bin/python3',
    [
      DRIVER,
      '--width', String(options.width),
      '--height', String(options.height),
      '--acceleration', options.acceleration ?? 'never',
      '--cache-model', options.cacheModel ?? 'document-viewer',
      '--probe', probeFile,
      ...(options.inspectorPort ? ['--inspector', String(options.inspectorPort)] : []),
    ],
    { env, stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const lines = createInterface({ input: driver.stdout! });
  const waiting: ((answer: Record<string, unknown>) => void)[] = [];
  lines.on('line', (line) => waiting.shift()?.(JSON.parse(line) as Record<string, unknown>));
  const next = () => new Promise<Record<string, unknown>>((resolve) => waiting.push(resolve));
  const ready = next();
  const exited = new Promise<never>((_, reject) => driver.once('exit', (code) => reject(new Error(`the WebKitGTK window ended (${code})`))));
  exited.catch(() => {});
  try {
    await Promise.race([ready, exited]);
  } catch (err) {
    xvfb.kill();
    rmSync(dir, { recursive: true, force: true });
    throw err;
  }
  const send = async (command: Record<string, unknown>, timeoutMs = 60_000) => {
    const answer = next();
    driver.stdin!.write(JSON.stringify(command) + '\n');
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`WebKitGTK window: no answer to ${String(command.cmd)} within ${timeoutMs / 1000} s`)), timeoutMs);
    });
    try {
      const got = await Promise.race([answer, exited, late]);
      if (typeof got.error === 'string') throw new Error(`WebKitGTK window: ${got.error}`);
      return got;
    } finally {
      clearTimeout(timer);
    }
  };
  return {
    open: async (url) => {
      const { drawn, painted } = await send({ cmd: 'open', url });
      return { drawn: drawn as number, taskAfterFrame: painted as number };
    },
    goto: async (url) => void (await send({ cmd: 'goto', url })),
    evaluate: async (fn, arg) => (await send({ cmd: 'eval', body: `return await (${fn.toString()})(${JSON.stringify(arg)});` }, 600_000)).value as never,
    webProcesses: () => childrenOf(driver.pid!).filter((pid) => commandOf(pid).startsWith('WebKitWebProces')),
    close: async () => {
      if (driver.exitCode === null) {
        driver.stdin!.write(JSON.stringify({ cmd: 'quit' }) + '\n');
        await Promise.race([new Promise((r) => driver.once('exit', r)), new Promise((r) => setTimeout(r, 3000))]);
        if (driver.exitCode === null) driver.kill('SIGKILL');
      }
      xvfb.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A window's probe for the page-side `probeSource`, which reports the rows painted through the window's
 * handler: its own time for them and the time (`performance.now()`) of the callback of the frame that shows them.
 */
export function windowProbe(probeSource: string): string {
  return [
    'window.__name = (f) => f;',
    'window.__reportRowsPainted = (ms, frameAt) => window.webkit.messageHandlers.benchPainted.postMessage({ painted: ms, frame: performance.timeOrigin + frameAt, origin: performance.timeOrigin });',
    probeSource,
  ].join('\n');
}

/** Signs the window in with a cookie session by the page's own request, once it shows a page of the server's. */
export async function signInWindow(window: WebKitWindow, email: string, password: string): Promise<void> {
  await window.evaluate(
    async ({ email, password }) => {
      const res = await fetch('/api/auth/login', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password, session: 'cookie' }) });
      if (!res.ok) throw new Error(`sign-in: ${res.status}`);
    },
    { email, password },
  );
}
