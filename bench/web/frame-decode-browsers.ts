// Running a frame-decode bench page in the browsers: a loopback server serves the page's script and its data
// (JSON) and takes the result the page posts back to /result. Chromium through playwright-core (headless);
// JavaScriptCore through MiniBrowser on the display in DISPLAY, or on a private Xvfb.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_FLAGS } from '../../web/e2e/harness';

const MINIBROWSER = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export interface PageResult {
  ok: boolean;
  error?: string;
  [member: string]: unknown;
}

/** A loopback server for the page; `result` resolves with what the page posts. */
async function servePage(script: string, data: string) {
  let deliver!: (value: PageResult) => void;
  const result = new Promise<PageResult>((r) => (deliver = r));
  const server = createServer((req, res) => {
    if (req.url === '/result' && req.method === 'POST') {
      let text = '';
      req.on('data', (c: Buffer) => (text += c.toString()));
      req.on('end', () => {
        res.end('ok');
        deliver(JSON.parse(text) as PageResult);
      });
      return;
    }
    const [type, content] =
      req.url === '/bench.js'
        ? ['text/javascript', script]
        : req.url === '/workloads.json'
          ? ['application/json', data]
          : ['text/html', '<!doctype html><title>frame decode</title><script src="/bench.js"></script>'];
    res.writeHead(200, { 'content-type': `${type}; charset=utf-8`, 'cache-control': 'no-store' });
    res.end(content);
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  return { url, result, close: () => server.close() };
}

/** CPU profile nodes' self time by function, heaviest first. */
function heaviest(profile: { nodes: { id: number; callFrame: { functionName: string; lineNumber: number } }[]; samples?: number[] }) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map<string, number>();
  const samples = profile.samples ?? [];
  for (const id of samples) {
    const frame = byId.get(id)!.callFrame;
    const key = `${frame.functionName || '(anonymous)'}:${frame.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + 1);
  }
  const total = Math.max(1, samples.length);
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, n]) => `${((100 * n) / total).toFixed(1).padStart(5)} %  ${k}`);
}

/** Runs the page in headless Chromium; with `profile`, prints the heaviest functions of a CPU profile of the run. */
export async function inChromium(script: string, data: string, profile = false): Promise<PageResult> {
  const page = await servePage(script, data);
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS });
  try {
    const tab = await browser.newPage();
    const cdp = profile ? await tab.context().newCDPSession(tab) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await cdp.send('Profiler.start');
    }
    await tab.goto(page.url);
    const r = await page.result;
    if (cdp) {
      const { profile: p } = await cdp.send('Profiler.stop');
      console.log(`Chromium CPU profile, self time (the page's script is bundled unminified):\n${heaviest(p).join('\n')}`);
    }
    if (!r.ok) throw new Error(`Chromium: ${r.error}`);
    return r;
  } finally {
    await browser.close();
    page.close();
  }
}

/**
 * Runs the page in MiniBrowser; with `perfData`, records its web process with `perf record` into that file
 * (read it with `perf report -i FILE --sort dso,sym`: the engine's own C++ shows there, its JIT code does not).
 */
export async function inWebKit(script: string, data: string, perfData?: string): Promise<PageResult> {
  const page = await servePage(script, data);
  const children: ChildProcess[] = [];
  let perf: ChildProcess | undefined;
  try {
    let display = process.env.DISPLAY;
    if (!display) {
      display = `:${200 + Math.floor(Math.random() * 300)}`;
      children.push(spawn('Xvfb', [display, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' }));
      await new Promise((r) => setTimeout(r, 800));
    }
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' };
    if (process.getuid?.() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
    const browser = spawn(MINIBROWSER, [page.url], { env, stdio: 'ignore', detached: true });
    children.push(browser);
    if (perfData) {
      // The web process is a child of MiniBrowser's; it starts within a second or so.
      for (let i = 0; i < 50 && !perf; i++) {
        await new Promise((r) => setTimeout(r, 100));
        let pid = '';
        try {
          pid = execFileSync('pgrep', ['-P', String(browser.pid), '-f', 'WebKitWebProcess']).toString().trim().split('\n')[0]!;
        } catch {
          // not started yet
        }
        if (pid) perf = spawn('perf', ['record', '-F', '2000', '-g', '-p', pid, '-o', perfData], { stdio: 'ignore' });
      }
    }
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('MiniBrowser posted nothing within 180 s')), 180_000);
    });
    // Cleared once the page has answered, or the run would wait out the 180 s before it ends.
    const r = await Promise.race([page.result, timeout]).finally(() => clearTimeout(timer));
    if (perf) {
      const exited = new Promise((resolve) => perf!.once('exit', resolve));
      perf.kill('SIGINT');
      await exited;
      perf = undefined;
      console.log(`perf data of MiniBrowser's web process: ${perfData}`);
    }
    if (!r.ok) throw new Error(`MiniBrowser: ${r.error}`);
    return r;
  } finally {
    perf?.kill('SIGKILL');
    for (const child of children.reverse()) {
      try {
        // MiniBrowser leads a process group of its own (its web and network processes).
        if (child.spawnargs[0] === MINIBROWSER) process.kill(-child.pid!, 'SIGKILL');
        else child.kill('SIGKILL');
      } catch {
        // gone already
      }
    }
    page.close();
  }
}
