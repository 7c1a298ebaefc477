/**
 * The tasks board with 2 000 tasks in Chromium. Run after `npm run build -w web`, from the repository root:
 *
 *   npx tsx bench/web/board.ts [--tasks 2000] [--opens 3] [--moves 5] [--profile DIR]
 *
 * The substitute server starts in test mode with the demo workspace; Ada then adds the tasks through the
 * API, spread over the board's stages. Figures, each against a static page made of the board's own HTML
 * with the same style sheets and no script, and the ratio:
 * 1. The open time, from the start of the navigation to the cards the window shows painted in their
 *    columns (the frame after they are all in the document), against the static page of those cards; the
 *    longest task from the navigation until the board is all drawn and idle, and the longest frame until
 *    all its cards are painted, each against the static page's; and when all the cards were painted and
 *    the task list's last page answered (see screen-open.ts).
 * 2. A drag-and-drop move of a card to another column (dragstart, dragover and drop dispatched on the
 *    card and the column, as the engine does for a mouse drag), from the drop to the card painted in its
 *    new column, median of the moves; against the same card node moved to that column in the static page
 *    of the whole board. The longest task during the moves is printed beside it.
 * 3. The longest task and the longest frame while scrolling the fullest column to its end a screen at a
 *    time, against the same scroll in the static page of the whole board.
 * `--engine webkit` takes the open's figures in WebKitGTK, the shell's engine, in the conversation bench's
 * bare WebKitGTK window with the shell's engine settings (webkit-window.ts): the open to the visible cards
 * and the longest frame until all are painted, against the same static page (WebKitGTK has no long task
 * entries; the moves and the scroll are Chromium's only), and when the board's code, the chunk it imports and
 * its stages were in, with how many times each was fetched.
 * `--profile DIR` writes CPU profiles of an open and of the moves and the scroll, and prints their heaviest
 * functions; `--trace FILE` writes the engine's trace of an open and prints its long tasks with the engine's
 * steps in each (trace-long-tasks.ts).
 */
import { writeFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import type { BoardStageList, Task } from '../../protocol/src/tasks.js';
import { signInByPassword } from '../../web/e2e/harness.js';
import { startCpuProfile } from './devtools-capture.js';
import { openedAt } from './rows-painted.js';
import { expectOpen, inChromium, openSettled, readyForOpens, staticCopy, traceScreenOpen } from './screen-open.js';
import { measureOpensInWebKit } from './screen-open-webkit.js';
import { benchServer, demoApiHeaders, median, numberArg, runBench, spread, textArg, withPageBuildAnd, withServerAndBrowser } from './bench-support.js';

const TASKS = numberArg('tasks', 2_000);
const OPENS = numberArg('opens', 3);
const MOVES = numberArg('moves', 5);
const LONG_TASK_MS = 50;
const PROFILE_DIR = textArg('profile', '');
const TRACE_FILE = textArg('trace', '');
const ENGINE = textArg('engine', 'chromium');

/** The task list's requests of the open: how many, and when the last one was answered (ms from the navigation). */
const taskPages = (page: Page) =>
  page.evaluate(() => {
    const pages = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter((e) => /\/api\/tasks(\?|$)/.test(e.name));
    return { requests: pages.length, lastAnsweredAt: Math.max(0, ...pages.map((e) => e.responseEnd)) };
  });

/** The board's cards, named by their titles, in their columns. */
const CARDS = { item: '.board-card', title: '.board-card-title', group: '.board-col' };

/**
 * Moves the card titled `title` to the next column (the first after the last); with `drag` through the
 * drag events the board listens to, else by moving its node. Answers the time from the drop to the card
 * painted there.
 */
async function moveCard(page: Page, title: string, drag: boolean): Promise<number> {
  return page.evaluate(
    async ({ title, drag }) => {
      const cardOf = () => [...document.querySelectorAll('.board-card')].find((li) => li.querySelector('.board-card-title')?.textContent === title);
      const card = cardOf();
      if (!card) throw new Error(`no card "${title}"`);
      const columns = [...document.querySelectorAll('.board-col')] as HTMLElement[];
      const from = columns.findIndex((c) => c.contains(card));
      const column = columns[(from + 1) % columns.length]!;
      const list = column.querySelector('.board-cards')!;
      const arrived = new Promise<number>((resolve) => {
        const there = () => {
          const c = cardOf();
          return !!c && list.contains(c);
        };
        const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
        const watch = new MutationObserver(() => {
          if (!there()) return;
          watch.disconnect();
          done();
        });
        watch.observe(list, { childList: true, subtree: true });
      });
      const source = card.querySelector('button') ?? card;
      const data = new DataTransfer();
      const fire = (target: Element, type: string) =>
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, composed: true, dataTransfer: data }));
      let began: number;
      if (drag) {
        fire(source, 'dragstart');
        fire(column, 'dragenter');
        fire(column, 'dragover');
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        began = performance.now();
        fire(column, 'drop');
        fire(source, 'dragend');
      } else {
        began = performance.now();
        list.appendChild(card);
      }
      return (await arrived) - began;
    },
    { title, drag },
  );
}

/** Scrolls the fullest column a screen at a time to its end; answers the longest task and frame seen meanwhile. */
async function scrollColumn(page: Page): Promise<{ longestTask: number; tasks: number; longestFrame: number; screens: number }> {
  return page.evaluate(async () => {
    const w = window as unknown as { __longTasks: { duration: number }[] };
    const lists = [...document.querySelectorAll('.board-cards')] as HTMLElement[];
    const list = lists.reduce((a, b) => (b.children.length > a.children.length ? b : a));
    list.scrollTop = 0;
    const frame = () => new Promise<number>((r) => requestAnimationFrame(r));
    await frame();
    w.__longTasks = [];
    let longestFrame = 0;
    let last = await frame();
    let screens = 0;
    while (list.scrollTop + list.clientHeight < list.scrollHeight - 1 && screens < 10_000) {
      list.scrollTop += list.clientHeight;
      screens++;
      const now = await frame();
      longestFrame = Math.max(longestFrame, now - last);
      last = now;
    }
    // Long tasks are reported after they end: one more frame for the last one.
    await frame();
    return { longestTask: Math.max(0, ...w.__longTasks.map((t) => t.duration)), tasks: w.__longTasks.length, longestFrame, screens };
  });
}

async function seed(origin: string, count: number): Promise<string> {
  const headers = await demoApiHeaders(origin);
  const { stages } = (await (await fetch(`${origin}/api/board-stages`, { headers })).json()) as BoardStageList;
  if (stages.length === 0) throw new Error('the server has no board stages');
  const perStage = new Map<string, number>();
  let next = 0;
  const worker = async () => {
    while (next < count) {
      const i = next++;
      const res = await fetch(`${origin}/api/tasks`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ title: `Bench task ${i + 1}`, status: stages[i % stages.length]!.stage, labels: i % 3 === 0 ? ['bench'] : [] }),
      });
      if (res.status !== 201) throw new Error(`task ${i + 1}: ${res.status} ${await res.text()}`);
      const { task } = (await res.json()) as { task: Task };
      perStage.set(task.status, (perStage.get(task.status) ?? 0) + 1);
    }
  };
  await Promise.all(Array.from({ length: 16 }, worker));
  // Every stage has to hold its share, or the board measured is not the one described.
  const counts = stages.map((s) => `${s.stage} ${perStage.get(s.stage) ?? 0}`);
  if (stages.some((s) => (perStage.get(s.stage) ?? 0) < Math.floor(count / stages.length))) {
    throw new Error(`the tasks did not spread over the stages: ${counts.join(', ')}`);
  }
  return counts.join(', ');
}

const VISIBLE_COPY = 'bench-board-visible.html';
const WHOLE_COPY = 'bench-board-whole.html';

async function main() {
  await withPageBuildAnd([VISIBLE_COPY, WHOLE_COPY], (dist, [visibleFile, wholeFile]) =>
    ENGINE === 'webkit' ? measureWebKit(dist, visibleFile!) : measure(dist, visibleFile!, wholeFile!),
  );
}

/** The open's figures in WebKitGTK (screen-open-webkit.ts), through the same server. */
async function measureWebKit(dist: string, visibleFile: string) {
  const server = benchServer(dist);
  await server.start();
  try {
    const perStage = await seed(server.origin, TASKS);
    console.log(`seeded ${TASKS} tasks (per stage: ${perStage})`);
    await measureOpensInWebKit({
      origin: server.origin,
      url: `${server.origin}/board`,
      items: CARDS,
      box: null,
      atLeast: TASKS,
      staticFile: visibleFile,
      staticUrl: `${server.origin}/${VISIBLE_COPY}`,
      opens: OPENS,
      noun: 'cards',
      requests: [
        { name: "the board's code", path: '^/assets/board-page-[^/]*\\.js$' },
        { name: "the chunk it imports (the card texts' cleaner)", path: '^/assets/clean-agent-text-[^/]*\\.js$' },
        { name: "the board's stages", path: '^/api/board-stages$' },
      ],
    });
  } finally {
    await server.dispose();
  }
}

async function measure(dist: string, visibleFile: string, wholeFile: string) {
  await withServerAndBrowser(async (server, browser) => {
    const { page, context } = browser;
    await signInByPassword(page, server.origin);
    await page.goto('about:blank');
    const seededAt = performance.now();
    const perStage = await seed(server.origin, TASKS);
    console.log(`seeded ${TASKS} tasks in ${(performance.now() - seededAt).toFixed(0)} ms (per stage: ${perStage})`);
    await readyForOpens(context, page);

    // A first open learns how many cards the board shows (the demo's and the seeded, less folded ones), and
    // fills the HTTP cache.
    const url = `${server.origin}/board`;
    await page.goto(url);
    await page.locator('.board-card').nth(TASKS - 1).waitFor({ state: 'attached', timeout: 120_000 });
    await page.waitForTimeout(1_000);
    const boardCards = await page.locator('.board-card').count();
    const columns = await page.evaluate(() =>
      [...document.querySelectorAll('.board-col')].map((c) => `${c.querySelector('h2')?.textContent ?? '?'} ${c.querySelectorAll('.board-card').length}`),
    );
    const visible = await staticCopy(inChromium(page), CARDS, null, true);
    const whole = await staticCopy(inChromium(page), CARDS, null, false);
    writeFileSync(visibleFile, visible.html);
    writeFileSync(wholeFile, whole.html);
    const visibleUrl = `${server.origin}/${VISIBLE_COPY}`;
    const wholeUrl = `${server.origin}/${WHOLE_COPY}`;

    // The opens of the app and of the static page interleaved after a warm-up open of each, so the machine's
    // load moves both alike.
    // Each open is timed to the cards the static copy shows painted in their columns; the app then goes on
    // drawing the rest of its cards, and its longest task and frame are taken once it is all drawn.
    const openApp = async () => {
      await expectOpen(inChromium(page), { ...CARDS, shown: visible.shown, all: boardCards });
      const ms = await openedAt(page, url);
      const settled = await openSettled(inChromium(page));
      return { ms, ...settled, pages: await taskPages(page) };
    };
    const openStatic = async () => {
      await expectOpen(inChromium(page), { ...CARDS, shown: visible.shown, all: visible.items });
      const ms = await openedAt(page, visibleUrl);
      return { ms, ...(await openSettled(inChromium(page))) };
    };
    const first = await openApp();
    await openStatic();
    const appOpens: number[] = [];
    const allPainted: number[] = [];
    const appTasks: number[] = [];
    const appFrames: number[] = [];
    const appFramesAt: number[] = [];
    const appLongTasks: string[] = [];
    const pagesAnswered: number[] = [];
    const staticOpens: number[] = [];
    const staticTasks: number[] = [];
    const staticFrames: number[] = [];
    let pageRequests = first.pages.requests;
    for (let i = 0; i < OPENS; i++) {
      const app = await openApp();
      appOpens.push(app.ms);
      allPainted.push(app.allPaintedAt);
      appTasks.push(app.longestTask);
      appFrames.push(app.longestFrame);
      appFramesAt.push(app.longestFrameAt);
      appLongTasks.push(app.longTasks.map((t) => t.toFixed(0)).join(' ') || 'none');
      pagesAnswered.push(app.pages.lastAnsweredAt);
      pageRequests = app.pages.requests;
      const still = await openStatic();
      staticOpens.push(still.ms);
      staticTasks.push(still.longestTask);
      staticFrames.push(still.longestFrame);
    }

    if (TRACE_FILE) await traceScreenOpen(context, page, url, { ...CARDS, shown: visible.shown, all: boardCards }, TRACE_FILE);

    // The static page of the whole board: the same moves and the same scroll.
    await expectOpen(inChromium(page), { ...CARDS, shown: whole.shown, all: whole.items });
    await openedAt(page, wholeUrl);
    const staticScroll = await scrollColumn(page);
    const staticMoves: number[] = [];
    for (let i = 0; i < MOVES; i++) staticMoves.push(await moveCard(page, `Bench task ${i + 1}`, false));

    await expectOpen(inChromium(page), { ...CARDS, shown: visible.shown, all: boardCards });
    const cdp = PROFILE_DIR ? await context.newCDPSession(page) : null;
    const endOpenProfile = cdp ? await startCpuProfile(cdp, 200) : null;
    await openedAt(page, url);
    await openSettled(inChromium(page));
    await endOpenProfile?.(PROFILE_DIR, 'board-open', 'profile of the open, to all its cards drawn');
    const endProfile = cdp ? await startCpuProfile(cdp, 200) : null;
    await page.evaluate(() => ((window as unknown as { __longTasks: unknown[] }).__longTasks = []));
    const moves: number[] = [];
    for (let i = 0; i < MOVES; i++) moves.push(await moveCard(page, `Bench task ${i + 1}`, true));
    const moveLongest = await page.evaluate(() => Math.max(0, ...(window as unknown as { __longTasks: { duration: number }[] }).__longTasks.map((t) => t.duration)));
    const scroll = await scrollColumn(page);
    if (endProfile) {
      await endProfile(PROFILE_DIR, 'board-moves-scroll', 'profile of the moves and the scroll');
      await cdp!.detach();
    }

    const app = median(appOpens);
    const ref = median(staticOpens);
    console.log(`cards on the board: ${boardCards} (${TASKS} seeded; per column: ${columns.join(', ')}); visible in the window: ${visible.items}`);
    console.log(
      `open to the visible cards painted: ${app.toFixed(0)} ms (median of ${OPENS}, ${spread(appOpens)}); static page of the same ${visible.items} visible cards: ${ref.toFixed(0)} ms (${spread(staticOpens)}); ratio ${(app / ref).toFixed(2)}`,
    );
    console.log(
      `open, longest task: ${median(appTasks).toFixed(0)} ms (${spread(appTasks)}; each open's long tasks: ${appLongTasks.join('; ')}); static page: ${median(staticTasks).toFixed(0)} ms (${spread(staticTasks)})`,
    );
    console.log(`open, longest frame until all cards are painted: ${median(appFrames).toFixed(0)} ms (${spread(appFrames)}); static page: ${median(staticFrames).toFixed(0)} ms (${spread(staticFrames)})`);
    console.log(`the longest frame of each open ended at ${appFramesAt.map((t) => t.toFixed(0)).join(', ')} ms (the visible cards painted at ${appOpens.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(`all ${boardCards} cards painted at ${median(allPainted).toFixed(0)} ms (${spread(allPainted)}); the task list: ${pageRequests} requests, the last answered at ${median(pagesAnswered).toFixed(0)} ms (${spread(pagesAnswered)})`);
    const move = median(moves);
    const staticMove = median(staticMoves);
    console.log(
      `drop to card painted in its new column: ${move.toFixed(0)} ms (median of ${MOVES}, ${spread(moves)}; longest task ${moveLongest.toFixed(0)} ms); static page, the card's node moved: ${staticMove.toFixed(0)} ms (${spread(staticMoves)}); ratio ${(move / staticMove).toFixed(2)}`,
    );
    // A static page with no long task at all is held to the long-task threshold.
    const taskRef = Math.max(staticScroll.longestTask, LONG_TASK_MS);
    console.log(
      `longest task scrolling a column (${scroll.screens} screens): ${scroll.longestTask.toFixed(0)} ms, ${scroll.tasks} long tasks; static page: ${staticScroll.longestTask.toFixed(0)} ms, ${staticScroll.tasks} long tasks (reference ${taskRef.toFixed(0)} ms); ratio ${(scroll.longestTask / taskRef).toFixed(2)}`,
    );
    console.log(
      `longest frame scrolling a column: ${scroll.longestFrame.toFixed(0)} ms; static page: ${staticScroll.longestFrame.toFixed(0)} ms; ratio ${(scroll.longestFrame / staticScroll.longestFrame).toFixed(2)}`,
    );
  }, dist);
}

runBench(main);
