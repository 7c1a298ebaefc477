/**
 * Two page builds opened on the same long conversation in one run, their opens interleaved, so that a change
 * to the page's start can be judged against the machine's own drift (the open bench's static reference moves
 * by a quarter from one run to the next on a shared machine). Run from the repository root:
 *
 *   npx tsx bench/web/open-ab.ts A_DIST B_DIST [--opens 21] [--messages 10000] [--engine webkit]
 *
 * Each build is served by a substitute server of its own with the same seeded conversation, and opened by a
 * Chromium of its own (the two servers differ only in their ports, and cookies do not tell ports apart).
 * Each open starts from a blank page and ends at the list's rows painted (the first task after the frame that
 * paints them, reported through a binding), as in bench/web/conversation.ts; the page is then taken to a
 * blank one. Printed: each build's median, and B against A per round and overall. `--engine webkit` opens each
 * build in a WebKitGTK window of its own instead (webkit-window.ts, the shell's engine settings, each window with
 * a cookie jar of its own), from about:blank as in the conversation bench's WebKitGTK opens.
 */
import { join, resolve } from 'node:path';
import { DEMO_PASSWORD, openBrowser, signInByPassword, type TestServer } from '../../web/e2e/harness.js';
import { seedConversation } from './long-conversation.js';
import { benchServer, median, numberArg, runBench, textArg } from './bench-support.js';
import { OPEN_PROBE, openedAt, reportRowsPainted } from './rows-painted.js';
import { openWebKitWindow, signInWindow, windowProbe } from './webkit-window.js';

const OPENS = numberArg('opens', 21);
const MESSAGES = numberArg('messages', 10_000);
const ENGINE = textArg('engine', 'chromium');
// Absolute, since the servers serve them from a directory of their own.
const [A_DIST, B_DIST] = process.argv
  .slice(2)
  .filter((arg, i, all) => !arg.startsWith('--') && !all[i - 1]?.startsWith('--'))
  .map((dir) => resolve(dir));

interface Side {
  /** Opens the conversation from a blank page; answers its rows painted, ms from the navigation's start. */
  open: () => Promise<number>;
  close: () => Promise<void>;
}

/** The build's server with the long conversation seeded, and a browser signed in to it at the window's size. */
async function prepare(server: TestServer): Promise<Side> {
  const { page, context, close } = await openBrowser();
  await context.addInitScript({ content: 'window.__name = (f) => f;' });
  await reportRowsPainted(context);
  await context.addInitScript(OPEN_PROBE);
  await page.setViewportSize({ width: 1280, height: 800 });
  await server.start();
  await signInByPassword(page, server.origin);
  await server.stop();
  const { conversationId } = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES);
  await server.start();
  const url = `${server.origin}/c/${conversationId}`;
  return { open: () => openedAt(page, url, { blankAfter: true }), close };
}

/** The same in a WebKitGTK window of its own, signed in by the page's own request. */
async function prepareWebKit(server: TestServer): Promise<Side> {
  await server.start();
  await server.stop();
  const { conversationId } = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES);
  await server.start();
  const window = await openWebKitWindow({ width: 1280, height: 800, probe: windowProbe(`(${OPEN_PROBE.toString()})();`), acceleration: 'never', cacheModel: 'document-viewer' });
  await window.goto(`${server.origin}/`);
  await signInWindow(window, 'ada@example.com', DEMO_PASSWORD);
  const url = `${server.origin}/c/${conversationId}`;
  const open = async () => {
    const painted = (await window.open(url)).drawn;
    // As in Chromium's: what the page does after its rows (the screens' preload, the live connection) does not
    // run beside the other build's open.
    await window.goto('about:blank');
    return painted;
  };
  return { open, close: () => window.close() };
}

async function main() {
  if (!A_DIST || !B_DIST) throw new Error('usage: npx tsx bench/web/open-ab.ts A_DIST B_DIST [--opens N]');
  const servers = [benchServer(A_DIST), benchServer(B_DIST)];
  const sides: Side[] = [];
  try {
    for (const server of servers) sides.push(await (ENGINE === 'webkit' ? prepareWebKit(server) : prepare(server)));
    // Warm-up opens of each (they fill the caches), then the rounds, each opening A and B in turns.
    for (const side of sides) for (let i = 0; i < 2; i++) await side.open();
    const times: [number[], number[]] = [[], []];
    for (let i = 0; i < OPENS; i++) {
      const order = i % 2 === 0 ? [0, 1] : [1, 0];
      for (const which of order) times[which as 0 | 1].push(await sides[which]!.open());
    }
    const [a, b] = times;
    const ratios = a.map((ms, i) => b[i]! / ms);
    console.log(`A ${A_DIST}: open to rows painted, median of ${OPENS}: ${median(a).toFixed(0)} ms (${a.map((x) => x.toFixed(0)).join(', ')})`);
    console.log(`B ${B_DIST}: open to rows painted, median of ${OPENS}: ${median(b).toFixed(0)} ms (${b.map((x) => x.toFixed(0)).join(', ')})`);
    console.log(
      `B against A: ratio of the medians ${(median(b) / median(a)).toFixed(3)}; median of the rounds' ratios ${median(ratios).toFixed(3)}; ` +
        `rounds where B was faster: ${ratios.filter((r) => r < 1).length} of ${OPENS}`,
    );
  } finally {
    for (const side of sides) await side.close();
    for (const server of servers) await server.dispose();
  }
}

runBench(main);
