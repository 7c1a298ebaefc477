// What the page benches share: their command-line options, the median, the substitute server with the
// page build they measure, and how a run ends.
import { openBrowser, TestServer } from '../../web/e2e/harness.js';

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

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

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

/** Runs a bench's main function; a failure is printed and ends the process with status 1. */
export function runBench(main: () => Promise<void>): void {
  main().catch((err) => {
    console.error(err);
    process.exit(1);
  });
}
