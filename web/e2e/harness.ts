// Starts the substitute server and a browser for the end-to-end tests.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Locator, type Page, type WebSocket } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
// Another build can be served instead (TIDEWREN_E2E_WEB_DIST), so a run is not disturbed by a rebuild of web/dist.
const webDist = process.env.TIDEWREN_E2E_WEB_DIST ?? join(repoRoot, 'web', 'dist');

export const CHROMIUM = process.env.TIDEWREN_CHROMIUM ?? '/usr/bin/chromium';
export const DEMO_EMAIL = 'ada@example.com';
export const DEMO_PASSWORD = 'tidewren-demo';

/** The flags every test browser starts with (the user-data directory is fresh per context). */
export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => resolve(port));
    });
  });
}

/** The substitute server in test mode, as a process of its own with a database file that outlives restarts. */
export class TestServer {
  private child: ChildProcess | null = null;
  private output = '';
  readonly dir = mkdtempSync(join(tmpdir(), 'tidewren-e2e-'));
  port = 0;

  /** More environment for the server process (read at every start). */
  constructor(private readonly extraEnv: Record<string, string> = {}) {}

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** What the server process has written since its last start (its request log, when logging is on). */
  get printed(): string {
    return this.output;
  }

  async start(): Promise<void> {
    if (!existsSync(join(webDist, 'index.html'))) throw new Error('web/dist is missing: build the page first');
    if (this.port !== 0) return this.launch();
    // Browser test files run side by side: a free port found here can be taken by another file's server
    // before this one listens on it, so a first start tries another port then.
    for (let attempt = 1; ; attempt++) {
      this.port = await freePort();
      try {
        return await this.launch();
      } catch (err) {
        if (attempt >= 5 || !this.output.includes('EADDRINUSE')) throw err;
        this.output = '';
      }
    }
  }

  private async launch(): Promise<void> {
    const child = spawn(process.execPath, ['--import', 'tsx', join(repoRoot, 'server', 'src', 'main.ts')], {
      cwd: repoRoot,
      env: {
        ...process.env,
        TIDEWREN_PORT: String(this.port),
        TIDEWREN_DB: join(this.dir, 'chat.sqlite'),
        TIDEWREN_TEST_MODE: '1',
        TIDEWREN_WEB_DIST: webDist,
        TIDEWREN_LOG: '0',
        TIDEWREN_SEED: 'demo',
        TIDEWREN_DEMO_PASSWORD: DEMO_PASSWORD,
        ...this.extraEnv,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.child = child;
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('server did not start:\n' + this.output)), 60_000);
      const onData = (chunk: Buffer) => {
        this.output += chunk.toString();
        if (this.output.includes('listening on')) {
          clearTimeout(timer);
          resolve();
        }
      };
      child.stdout!.on('data', onData);
      child.stderr!.on('data', (chunk: Buffer) => (this.output += chunk.toString()));
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`server exited (${code}):\n${this.output}`));
      });
    });
  }

  async stop(): Promise<void> {
    const child = this.child;
    this.child = null;
    if (!child || child.exitCode !== null) return;
    await new Promise<void>((resolve) => {
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    });
  }

  async restart(): Promise<void> {
    await this.stop();
    this.output = '';
    await this.start();
  }

  async control(path: string, body: unknown = {}): Promise<unknown> {
    const res = await fetch(`${this.origin}/api/test${path}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (res.status >= 300) throw new Error(`${path}: ${res.status} ${await res.text()}`);
    return res.status === 204 ? null : res.json();
  }

  async dispose(): Promise<void> {
    await this.stop();
    rmSync(this.dir, { recursive: true, force: true });
  }
}

/** A browser with a fresh profile. */
export async function openBrowser(): Promise<{ context: BrowserContext; page: Page; close: () => Promise<void> }> {
  const profile = mkdtempSync(join(tmpdir(), 'tidewren-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Signs a demo user (Ada unless told) in through the sign-in page and waits for the signed-in frame. */
export async function signInByPassword(page: Page, origin: string, email = DEMO_EMAIL): Promise<void> {
  await page.goto(origin + '/login');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL(/\/c\/[^/]+$/);
}

/** A browser of its own with a demo user (Ada unless told) signed in. */
export async function openSignedIn(origin: string, email = DEMO_EMAIL): Promise<Awaited<ReturnType<typeof openBrowser>>> {
  const browser = await openBrowser();
  await signInByPassword(browser.page, origin, email);
  return browser;
}

/**
 * A server of its own for the cases of one file, with a demo user (Ada unless told) signed in: both are
 * started before the cases and closed after them. `signedIn` answers the user's browser once started.
 */
export function signedInServer(email = DEMO_EMAIL): { server: TestServer; signedIn: () => Awaited<ReturnType<typeof openSignedIn>> } {
  const server = new TestServer();
  let browser: Awaited<ReturnType<typeof openSignedIn>> | undefined;
  beforeAll(async () => {
    await server.start();
    browser = await openSignedIn(server.origin, email);
  });
  afterAll(async () => {
    await browser?.close();
    await server.dispose();
  });
  return {
    server,
    signedIn: () => {
      if (!browser) throw new Error('the browser is not started yet');
      return browser;
    },
  };
}

/**
 * Sends a message from the composer of a conversation's region as a person would, and answers its row once
 * it shows there once and the box is emptied: the row is there from the start as a copy, and the composer
 * takes no other message until the server has answered for this one.
 */
export async function sendFromComposer(region: Locator, text: string): Promise<Locator> {
  const box = region.getByRole('textbox', { name: 'Message' });
  await box.fill(text);
  await box.press('Enter');
  const row = region.getByRole('article').filter({ hasText: text });
  await expect.poll(() => row.count(), { timeout: 15_000 }).toBe(1);
  await expect.poll(() => box.inputValue(), { timeout: 15_000 }).toBe('');
  return row;
}

/** Opens a channel from the sidebar and answers its main region once its heading shows. */
export async function openChannel(page: Page, name: string) {
  await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: new RegExp('^# ' + name) }).click();
  await page.getByRole('heading', { name: '#' + name }).waitFor();
  return page.getByRole('region', { name: '#' + name });
}

/** A JSON request to the API from inside the page, with the page's own session. */
export async function pageApi<T = unknown>(page: Page, method: string, path: string, body?: unknown): Promise<T> {
  return page.evaluate(
    async ({ method, path, body }) => {
      const res = await fetch('/api' + path, {
        method,
        credentials: 'include',
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
      return res.status === 204 ? null : res.json();
    },
    { method, path, body },
  ) as Promise<T>;
}

/**
 * Answers what `read` gives once it gives the same twice, `frames` of the page's frames apart, and `ready`
 * accepts it: the wait for a list that has settled. A deadline only ends a wait that fails.
 */
export async function whenStill<T>(
  page: Page,
  read: () => Promise<T>,
  { frames = 5, ready = () => true, timeoutMs = 15_000 }: { frames?: number; ready?: (value: T) => boolean; timeoutMs?: number } = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last = JSON.stringify(await read());
  for (;;) {
    await afterFrames(page, frames);
    const value = await read();
    const now = JSON.stringify(value);
    if (now === last && ready(value)) return value;
    if (Date.now() > deadline) throw new Error(`not still after ${timeoutMs} ms: ${now}`);
    last = now;
  }
}

/** Waits until the rows of the page's message lists are drawn and stand still over a few frames. */
export async function rowsStill(page: Page): Promise<void> {
  const places = () => page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.msg-list [data-index]')].map((el) => el.style.transform).join());
  await whenStill(page, places, { ready: (shown) => shown !== '' });
}

/**
 * Resolves after the page has drawn this many more frames: the wait for "a few frames later", counted in
 * the page's own frames rather than in time, so a slow machine waits as many frames as a fast one.
 */
export async function afterFrames(page: Page, frames = 3): Promise<void> {
  await page.evaluate(
    (n) =>
      new Promise<void>((resolve) => {
        const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
        step(n);
      }),
    frames,
  );
}

/**
 * Opens a page at an address and resolves once its new realtime connection has received its first frame, so
 * whatever happens after is heard live (the listener is attached as the socket appears, so no frame slips by).
 */
export async function gotoLive(page: Page, url: string) {
  const live = new Promise<void>((resolve) => {
    const onSocket = (ws: WebSocket) => {
      if (!ws.url().includes('/events')) return;
      page.off('websocket', onSocket);
      ws.once('framereceived', () => resolve());
    };
    page.on('websocket', onSocket);
  });
  await page.goto(url);
  await live;
}
