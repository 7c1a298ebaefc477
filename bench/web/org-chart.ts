/**
 * The org chart of a team of 500 in Chromium. Run after `npm run build -w web`, from the repository root:
 *
 *   npx tsx bench/web/org-chart.ts [--members 500] [--opens 5] [--profile DIR]
 *
 * The substitute server starts in test mode with the demo workspace; Ada (an admin) then invites people by
 * e-mail through the API until the team has `--members` members, each accepting their invitation, and sets
 * their managers: eight report to Ada, and each newcomer after them to an earlier one, eight to a manager, so
 * the chart is one tree four levels below Ada. Figures, each against a static page made of the chart's own
 * HTML with the same style sheets and no script, in interleaved opens from a blank page after a warm-up:
 * 1. the open time, from the start of the navigation to the members the window shows painted, against the
 *    static page of those members;
 * 2. the longest task from the navigation until the chart is all drawn and idle, and the longest frame until
 *    all its members are painted, against the same of the static page.
 * `--engine webkit` takes the open's figures in WebKitGTK, the shell's engine (screen-open-webkit.ts).
 * `--profile DIR` writes a CPU profile of an open and prints its heaviest functions; `--trace FILE` writes the
 * engine's trace of an open and prints its long tasks with the engine's steps in each (trace-long-tasks.ts).
 */
import { writeFileSync } from 'node:fs';
import type { OrgAnswer } from '../../protocol/src/api.js';
import { signInByPassword } from '../../web/e2e/harness.js';
import { startCpuProfile } from './devtools-capture.js';
import { openedAt } from './rows-painted.js';
import { expectOpen, inChromium, openSettled, readyForOpens, staticCopy, traceScreenOpen } from './screen-open.js';
import { measureOpensInWebKit } from './screen-open-webkit.js';
import { benchServer, demoApiHeaders, median, numberArg, runBench, spread, textArg, withPageBuildAnd, withServerAndBrowser } from './bench-support.js';

const MEMBERS = numberArg('members', 500);
const OPENS = numberArg('opens', 5);
const PROFILE_DIR = textArg('profile', '');
const TRACE_FILE = textArg('trace', '');
const ENGINE = textArg('engine', 'chromium');
/** Reports per manager. */
const SPAN = 8;

/** The chart's members (and each manager's "add report" entry), named by their text. */
const NODES = { item: 'li.tw-org-node', title: ':scope > :first-child', group: null };

async function seed(origin: string, members: number): Promise<number> {
  const headers = await demoApiHeaders(origin);
  const call = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const res = await fetch(`${origin}/api${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    if (res.status >= 300) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return (res.status === 204 ? undefined : await res.json()) as T;
  };
  const before = (await call<OrgAnswer>('GET', '/org')).nodes;
  const ada = before.find((n) => n.handle === 'ada');
  if (!ada) throw new Error('the demo team has no Ada');
  const count = Math.max(0, members - before.length);
  let next = 0;
  const joined: string[] = new Array(count);
  const worker = async () => {
    while (next < count) {
      const i = next++;
      const handle = `benchp${i + 1}`;
      const email = `${handle}@example.test`;
      const { inviteUrl } = await call<{ inviteUrl: string }>('POST', '/auth/invite', { email });
      const token = new URL(inviteUrl, origin).pathname.split('/').pop()!;
      const res = await fetch(`${origin}/api/auth/accept-invite`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ token, email, name: `Bench Person ${i + 1}`, handle, password: 'bench-person-8', session: 'token' }),
      });
      if (res.status >= 300) throw new Error(`${handle} joining: ${res.status} ${await res.text()}`);
      joined[i] = handle;
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
  const nodes = (await call<OrgAnswer>('GET', '/org')).nodes;
  const idOf = new Map(nodes.map((n) => [n.handle, n.memberId]));
  for (let i = 0; i < count; i++) {
    const manager = i < SPAN ? ada.memberId : idOf.get(joined[Math.floor(i / SPAN) - 1]!)!;
    await call('POST', '/org/assign', { memberId: idOf.get(joined[i]!)!, reportsTo: manager });
  }
  return nodes.length;
}

const VISIBLE_COPY = 'bench-org-visible.html';

async function main() {
  await withPageBuildAnd([VISIBLE_COPY], (dist, [visibleFile]) => (ENGINE === 'webkit' ? measureWebKit(dist, visibleFile!) : measure(dist, visibleFile!)));
}

async function measureWebKit(dist: string, visibleFile: string) {
  const server = benchServer(dist);
  await server.start();
  try {
    const members = await seed(server.origin, MEMBERS);
    console.log(`the team has ${members} members`);
    await measureOpensInWebKit({
      origin: server.origin,
      url: `${server.origin}/org`,
      items: NODES,
      box: ':scope > :first-child',
      atLeast: members,
      staticFile: visibleFile,
      staticUrl: `${server.origin}/${VISIBLE_COPY}`,
      opens: OPENS,
      noun: 'chart entries',
    });
  } finally {
    await server.dispose();
  }
}

async function measure(dist: string, visibleFile: string) {
  await withServerAndBrowser(async (server, browser) => {
    const { page, context } = browser;
    await signInByPassword(page, server.origin);
    await page.goto('about:blank');
    const seededAt = performance.now();
    const members = await seed(server.origin, MEMBERS);
    console.log(`the team has ${members} members (seeded in ${(performance.now() - seededAt).toFixed(0)} ms)`);
    await readyForOpens(context, page);

    // A first open learns the whole chart (its members and the managers' "add report" entries) and what the
    // window shows of it, and fills the HTTP cache.
    const url = `${server.origin}/org`;
    await page.goto(url);
    await page.waitForFunction((n) => document.querySelectorAll('.tw-org-card').length >= n, members, { polling: 100, timeout: 60_000 });
    await page.waitForTimeout(1_000);
    const whole = await staticCopy(inChromium(page), NODES, ':scope > :first-child', false);
    const visible = await staticCopy(inChromium(page), NODES, ':scope > :first-child', true);
    writeFileSync(visibleFile, visible.html);
    const visibleUrl = `${server.origin}/${VISIBLE_COPY}`;

    const openApp = async () => {
      await expectOpen(inChromium(page), { ...NODES, shown: visible.shown, all: whole.items });
      const ms = await openedAt(page, url);
      return { ms, ...(await openSettled(inChromium(page))) };
    };
    const openStatic = async () => {
      await expectOpen(inChromium(page), { ...NODES, shown: visible.shown, all: visible.items });
      const ms = await openedAt(page, visibleUrl);
      return { ms, ...(await openSettled(inChromium(page))) };
    };
    await openApp();
    await openStatic();
    const app = { opens: [] as number[], tasks: [] as number[], frames: [] as number[], all: [] as number[], each: [] as string[] };
    const still = { opens: [] as number[], tasks: [] as number[], frames: [] as number[] };
    for (let i = 0; i < OPENS; i++) {
      const a = await openApp();
      app.opens.push(a.ms);
      app.tasks.push(a.longestTask);
      app.frames.push(a.longestFrame);
      app.all.push(a.allPaintedAt);
      app.each.push(a.longTasks.map((t) => t.toFixed(0)).join(' ') || 'none');
      const s = await openStatic();
      still.opens.push(s.ms);
      still.tasks.push(s.longestTask);
      still.frames.push(s.longestFrame);
    }

    if (PROFILE_DIR) {
      await expectOpen(inChromium(page), { ...NODES, shown: visible.shown, all: whole.items });
      const cdp = await context.newCDPSession(page);
      const end = await startCpuProfile(cdp, 200);
      await openedAt(page, url);
      await openSettled(inChromium(page));
      await end(PROFILE_DIR, 'org-open', 'profile of the open, to the whole chart drawn');
      await cdp.detach();
    }

    if (TRACE_FILE) await traceScreenOpen(context, page, url, { ...NODES, shown: visible.shown, all: whole.items }, TRACE_FILE);

    const open = median(app.opens);
    const ref = median(still.opens);
    console.log(`chart entries: ${whole.items} (members and "add report" entries); visible in the window: ${visible.items}`);
    console.log(
      `open to the visible members painted: ${open.toFixed(0)} ms (median of ${OPENS}, ${spread(app.opens)}); static page of the same ${visible.items} entries: ${ref.toFixed(0)} ms (${spread(still.opens)}); ratio ${(open / ref).toFixed(2)}`,
    );
    console.log(
      `open, longest task: ${median(app.tasks).toFixed(0)} ms (${spread(app.tasks)}; each open's long tasks: ${app.each.join('; ')}); static page: ${median(still.tasks).toFixed(0)} ms (${spread(still.tasks)})`,
    );
    console.log(`open, longest frame until the whole chart is painted: ${median(app.frames).toFixed(0)} ms (${spread(app.frames)}); static page: ${median(still.frames).toFixed(0)} ms (${spread(still.frames)})`);
    console.log(`whole chart painted at ${median(app.all).toFixed(0)} ms (${spread(app.all)})`);
  }, dist);
}

runBench(main);
