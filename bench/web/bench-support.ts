// What the page benches share: their command-line options, the median, the substitute server with the
// page build they measure, and how a run ends.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from '../../web/e2e/harness.js';

/** The number after `--name` on the command line, or the fallback. */
export function numberArg(name: string, fallback: number): number {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

/** The text after `--name` on the command line, or the fallback. */
export function textArg(name: string, fallback: string): string {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1]! : fallback;
}

/** The median; of an even count, the mean of the middle two. */
export const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
};

/** The spread of a run's figures, for printing beside their median: "range 412 to 530 ms: 412, 530, 468". */
export const spread = (xs: number[], unit = 'ms') =>
  xs.length === 0 ? 'none' : `range ${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)} ${unit}: ${xs.map((x) => x.toFixed(0)).join(', ')}`;

/**
 * The substitute server in test mode, serving the page build `dist`: by default the one in
 * `TIDEWREN_BENCH_WEB_DIST` when set (an unminified one to read a profile, or a copy another engineer's
 * rebuild of web/dist cannot replace mid-run), else the harness's own.
 */
export function benchServer(dist: string | undefined = process.env.TIDEWREN_BENCH_WEB_DIST): TestServer {
  return new TestServer(dist ? { TIDEWREN_WEB_DIST: dist } : {});
}

/** Starts the server (with `benchServer`'s page build) and Chromium, runs the bench, and ends both however it went. */
export async function withServerAndBrowser(
  run: (server: TestServer, browser: Awaited<ReturnType<typeof openBrowser>>) => Promise<void>,
  dist?: string,
): Promise<void> {
  const server = benchServer(dist);
  await server.start();
  const browser = await openBrowser();
  try {
    await run(server, browser);
  } finally {
    await browser.close();
    await server.dispose();
  }
}

/**
 * The page build the server serves, copied, with the named files beside it for the static references: a
 * static reference is then a plain page of the server, loaded like the app, through the same network stack
 * and HTTP cache. (Answering it through the browser client's request routing would skip both, and turn the
 * browser's cache off while a route is set, and with it the engine's cache of the app's compiled scripts.)
 * The server lists its files when it starts, so the files are there from the start (each holding an empty
 * document) and get their content once the app has been opened. Runs `measure` with the copy and the
 * files' paths, and removes the copy after.
 */
export async function withPageBuildAnd(
  names: string[],
  measure: (dist: string, files: string[]) => Promise<void>,
): Promise<void> {
  const source = process.env.TIDEWREN_BENCH_WEB_DIST ?? join(dirname(fileURLToPath(import.meta.url)), '../../web/dist');
  const dist = mkdtempSync(join(tmpdir(), 'tidewren-page-bench-'));
  try {
    cpSync(source, dist, { recursive: true });
    const files = names.map((name) => join(dist, name));
    for (const file of files) writeFileSync(file, '<!doctype html>');
    await measure(dist, files);
  } finally {
    rmSync(dist, { recursive: true, force: true });
  }
}

/** Runs a bench's main function; a failure is printed and ends the process with status 1. */
export function runBench(main: () => Promise<void>): void {
  main().catch((err) => {
    console.error(err);
    process.exit(1);
  });
}

/** The request headers of the demo's Ada (an admin) signed in with a token session, for seeding through the API. */
export async function demoApiHeaders(origin: string): Promise<Record<string, string>> {
  const login = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD, session: 'token' }),
  });
  const { sessionToken } = (await login.json()) as { sessionToken: string };
  return { 'content-type': 'application/json', authorization: `Bearer ${sessionToken}` };
}
