/**
 * A conversation of 10 000 messages in Chromium or WebKitGTK. Run after `npm run build -w web`, from the repository root:
 *
 *   npx tsx bench/web/conversation.ts [--messages 10000] [--opens 3] [--scrolls 1] [--profile DIR] [--heap-profile DIR] [--trace FILE]   (TIMELINE=1: where an open goes)
 *   npx tsx bench/web/conversation.ts --engine webkit [--opens 3] [--scrolls 1] [--perf DIR] [--acceleration never]
 *
 * `--engine webkit` takes the same figures in WebKitGTK, the shell's engine: a bare WebKitGTK window
 * (webkit-window.py, Debian's python3-gi, in an Xvfb display of its own) with the shell's engine settings on
 * this machine (hardware acceleration never, cache model document viewer), 1280 x 800 like Chromium's
 * viewport, and prints where its opens went (each milestone's median for the app and the static copy).
 * `--perf DIR` records its web process with `perf record` over the last open and the last scroll.
 * Both engines count the scroll's frames over 50 ms (requestAnimationFrame gaps) and print where each came.
 *
 * `--trace-scroll FILE` writes the engine's trace of the last scroll.
 * `--opens 0` skips the timed opens (and the static copy): the list is opened once and scrolled.
 * `--blank` counts the scroll's frames at which part of the window showed no row, and the widest such gap.
 * `--scrolls N` opens the list afresh and scrolls it N times, printing each scroll's figures and their range.
 *
 * The substitute server starts in test mode with the demo workspace; a channel of its own is then filled
 * with the messages straight in the database file (between two starts, so the server reads it fresh).
 * Figures, each with its reference and the ratio:
 * 1. Rows in the DOM with the conversation open and after scrolling to the top, against the messages held.
 * 2. The longest task (PerformanceObserver "longtask") and the longest frame while scrolling from the
 *    bottom to the first message, against the 50 ms long-task threshold.
 * 3. The open time, from the start of the navigation to the list's rows painted (in Chromium the first task
 *    after the frame that paints them; in WebKitGTK the window's first draw after that frame, with the page's
 *    first task after it printed beside), against a static page made of the same visible rows' HTML with the
 *    same style sheets, served by the server like the app, the opens of the two interleaved after a warm-up
 *    open of each.
 */
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { DEMO_PASSWORD, signInByPassword } from '../../web/e2e/harness.js';
import { seedConversation } from './long-conversation.js';
import { startCpuProfile, startHeapProfile, startTrace } from './devtools-capture.js';
import { benchServer, median, numberArg, runBench, spread, textArg, withPageBuildAnd, withServerAndBrowser } from './bench-support.js';
import { openWebKitWindow, signInWindow, windowProbe, type OpenTimes } from './webkit-window.js';
import { OPEN_PROBE, openedAt, reportRowsPainted } from './rows-painted.js';
import { staticCopy, type Evaluate } from './static-copy.js';

const MESSAGES = numberArg('messages', 10_000);
const OPENS = numberArg('opens', 3);
const SCROLLS = Math.max(1, numberArg('scrolls', 1));
// --blank: at every frame of the scroll, how much of the list's window no row covered (it reads the rows' boxes each frame).
const BLANK = process.argv.includes('--blank');
const LONG_TASK_MS = 50;
const PROFILE_DIR = textArg('profile', '');
// --heap-profile DIR (Chromium): the allocations of the last scroll, sampled, by function.
const HEAP_PROFILE_DIR = textArg('heap-profile', '');
// --survivors with --heap-profile: only the allocations that outlived the young collections.
const SURVIVORS = process.argv.includes('--survivors');
// TIMELINE=1 prints where the last open's time went; --trace FILE writes the engine's trace of it.
const TIMELINE = process.env.TIMELINE === '1';
const TRACE_FILE = textArg('trace', '');
const TRACE_SCROLL_FILE = textArg('trace-scroll', '');
// --engine webkit: the same figures in WebKitGTK (a bare window with the shell's engine settings).
const ENGINE = textArg('engine', 'chromium');
const ACCELERATION = textArg('acceleration', 'never') as 'never' | 'always' | 'default';
// --perf DIR (WebKitGTK): `perf record` of the web process over the last open and the last scroll.
const PERF_DIR = textArg('perf', '');

/**
 * Where an open's time went: the document's own milestones and every request it made, each from the start
 * of the navigation, up to the rows painted.
 */
async function openTimeline(evaluate: Evaluate, paintedAt: number): Promise<string> {
  const { nav, resources, marks, tasks } = await evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    const w = window as unknown as { __openMarks: Record<string, number>; __openTasks: { start: number; duration: number }[] };
    return {
      marks: w.__openMarks,
      tasks: w.__openTasks,
      nav: { responseEnd: n.responseEnd, domInteractive: n.domInteractive, domContentLoaded: n.domContentLoadedEventEnd },
      resources: (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).map((r) => ({
        name: new URL(r.name).pathname + new URL(r.name).search,
        start: r.startTime,
        end: r.responseEnd,
      })),
    };
  }, null);
  const at = (ms: number) => `${ms.toFixed(0).padStart(5)} ms`;
  const events: [number, string][] = [
    [nav.responseEnd, 'document answered'],
    ...resources.filter((r) => r.start <= paintedAt).map((r): [number, string] => [r.start, `to ${at(r.end)}  ${r.name}`]),
    ...tasks.map((t): [number, string] => [t.start, `to ${at(t.start + t.duration)}  long task`]),
    ...Object.entries(marks).map(([name, ms]): [number, string] => [ms, name]),
    [nav.domInteractive, 'document parsed'],
    [nav.domContentLoaded, 'module scripts run (DOMContentLoaded)'],
    [paintedAt, 'rows painted'],
  ];
  events.sort((a, b) => a[0] - b[0]);
  return [`timeline of the last open (ms from the navigation's start):`, ...events.map(([ms, what]) => `  ${at(ms)}  ${what}`)].join('\n');
}

const inPage = (page: Page): Evaluate => (fn, arg) => page.evaluate(fn as never, arg) as never;

const rowsInDom = (evaluate: Evaluate) => evaluate(() => document.querySelectorAll('[role="log"] [role="article"]').length, null);

/**
 * Scrolls the list a screen at a time to the first message; answers the longest task and frame seen
 * meanwhile, and how many frames came more than 50 ms after the one before (requestAnimationFrame gaps).
 */
async function scrollToTop(evaluate: Evaluate): Promise<{
  longestTask: number;
  tasks: number;
  longestFrame: number;
  slowFrames: number;
  slowAt: { at: number; gap: number; row: number; height: number; loading: boolean }[];
  reachedFirst: boolean;
  ms: number;
  blankFrames: number;
  frames: number;
  widestBlank: number;
}> {
  return evaluate(async (blank: boolean) => {
    const w = window as unknown as { __longTasks: number[] };
    w.__longTasks = [];
    const log = document.querySelector('[role="log"]') as HTMLElement;
    const frame = () => new Promise<number>((r) => requestAnimationFrame(r));
    let longestFrame = 0;
    let slowFrames = 0;
    const slowAt: { at: number; gap: number; row: number; height: number; loading: boolean }[] = [];
    let last = await frame();
    const began = performance.now();
    let still = 0;
    let height = log.scrollHeight;
    let frames = 0;
    let blankFrames = 0;
    let widestBlank = 0;
    // How much of the window no row (nor the loading line) covers, from their boxes as they stand at the frame.
    const uncovered = () => {
      const box = log.getBoundingClientRect();
      const spans = [...log.querySelectorAll('[data-index], .msg-loading-older')]
        .map((row) => row.getBoundingClientRect())
        .map((r) => [Math.max(r.top, box.top), Math.min(r.bottom, box.bottom)] as const)
        .filter(([a, b]) => b > a)
        .sort((x, y) => x[0] - y[0]);
      let gap = 0;
      let reached = box.top;
      for (const [a, b] of spans) {
        if (a > reached) gap += a - reached;
        reached = Math.max(reached, b);
      }
      return gap + Math.max(0, box.bottom - reached);
    };
    while (performance.now() - began < 300_000) {
      if (log.scrollTop > 0) log.scrollTop = Math.max(0, log.scrollTop - log.clientHeight);
      const now = await frame();
      longestFrame = Math.max(longestFrame, now - last);
      if (now - last > 50) {
        slowFrames++;
        // Where the list stood: the first row drawn (its number in the loaded history) and how much is loaded.
        const first = log.querySelector('[data-index]');
        slowAt.push({ at: now - began, gap: now - last, row: Number(first?.getAttribute('data-index') ?? -1), height: log.scrollHeight, loading: !!log.querySelector('.msg-loading-older') });
      }
      last = now;
      frames++;
      if (blank) {
        const gap = uncovered();
        if (gap > 1) blankFrames++;
        widestBlank = Math.max(widestBlank, gap);
      }
      const loading = !!log.querySelector('.msg-loading-older');
      if (log.scrollTop === 0 && !loading && log.scrollHeight === height) {
        // Nothing more arrived for a second at the top: the history is all there.
        if (++still > 60) break;
      } else still = 0;
      height = log.scrollHeight;
    }
    const first = log.querySelector('[role="article"]');
    return {
      longestTask: Math.max(0, ...w.__longTasks),
      tasks: w.__longTasks.length,
      longestFrame,
      slowFrames,
      slowAt,
      reachedFirst: !!first && /Message 1:/.test(first.textContent ?? ''),
      ms: performance.now() - began,
      blankFrames,
      frames,
      widestBlank,
    };
  }, BLANK);
}

type Scroll = Awaited<ReturnType<typeof scrollToTop>>;

interface Figures {
  openRows: number;
  topRows: number;
  scrolls: Scroll[];
  appOpens: number[];
  staticOpens: number[];
  visibleRows: number;
}

function printFigures(engine: string, { openRows, topRows, scrolls, appOpens, staticOpens, visibleRows }: Figures): void {
  const scroll = scrolls[scrolls.length - 1]!;

  console.log(`${engine}: rows in the DOM, open: ${openRows} of ${MESSAGES} messages; ratio ${(openRows / MESSAGES).toFixed(4)}`);
  console.log(`rows in the DOM, at the top: ${topRows} of ${MESSAGES} messages; ratio ${(topRows / MESSAGES).toFixed(4)}`);
  // WebKitGTK reports no long tasks (it has no "longtask" entries): its figures are the frames'.
  const tasksSeen = engine === 'Chromium';
  if (SCROLLS > 1 && tasksSeen) {
    const range = (pick: (s: (typeof scrolls)[number]) => number) => {
      const xs = scrolls.map(pick);
      return `${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)} (median ${median(xs).toFixed(0)})`;
    };
    console.log(
      `over ${SCROLLS} scrolls: longest task ${range((s) => s.longestTask)} ms, long tasks ${range((s) => s.tasks)}, longest frame ${range((s) => s.longestFrame)} ms; reference ${LONG_TASK_MS} ms; scrolls with no task over it: ${scrolls.filter((s) => s.tasks === 0).length} of ${SCROLLS}`,
    );
  }
  console.log(
    `scroll bottom to top: ${scroll.ms.toFixed(0)} ms, reached the first message: ${scroll.reachedFirst ? 'yes' : 'no'}` + (tasksSeen ? `, long tasks: ${scroll.tasks}` : ''),
  );
  if (tasksSeen) console.log(`longest task while scrolling: ${scroll.longestTask.toFixed(0)} ms; reference ${LONG_TASK_MS} ms; ratio ${(scroll.longestTask / LONG_TASK_MS).toFixed(2)}`);
  console.log(`longest frame while scrolling: ${scroll.longestFrame.toFixed(0)} ms; reference ${LONG_TASK_MS} ms; ratio ${(scroll.longestFrame / LONG_TASK_MS).toFixed(2)}`);
  if (OPENS > 0) {
    const app = median(appOpens);
    const ref = median(staticOpens);
    console.log(
      `${engine}: open to rows painted: ${app.toFixed(0)} ms (median of ${OPENS}, ${spread(appOpens)}); static page of the same ${visibleRows} rows: ${ref.toFixed(0)} ms (${spread(staticOpens)}); ratio ${(app / ref).toFixed(2)}`,
    );
  }
  console.log(
    `frames over ${LONG_TASK_MS} ms while scrolling: ${scrolls.map((s) => `${s.slowFrames} of ${s.frames}`).join(', ')}` +
      ` (longest ${scrolls.map((s) => s.longestFrame.toFixed(0)).join(', ')} ms); target none`,
  );
  for (const [i, f] of scrolls.flatMap((s, i) => s.slowAt.map((f) => [i, f] as const))) {
    console.log(`  scroll ${i + 1}: ${f.gap.toFixed(0)} ms at ${(f.at / 1000).toFixed(1)} s: first row drawn ${f.row}, list ${f.height} px high${f.loading ? ', older page loading' : ''}`);
  }
}

const STATIC_COPY_NAME = 'bench-static-copy.html';

async function main() {
  await withPageBuildAnd([STATIC_COPY_NAME], (dist, [staticFile]) => (ENGINE === 'webkit' ? measureWebKit(dist, staticFile!) : measure(dist, staticFile!)));
}

/**
 * The same figures in WebKitGTK, the shell's engine: a bare WebKitGTK window with the shell's engine
 * settings (webkit-window.ts), so that the app and its static copy are opened alike, from about:blank in one
 * web process, through the same server, network stack and HTTP cache (the shell itself loads its page from
 * its own scheme, where a static copy has no place); the window the size of Chromium's viewport.
 */
async function measureWebKit(dist: string, staticFile: string) {
  const server = benchServer(dist);
  await server.start();
  await server.stop();
  const { conversationId } = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES);
  await server.start();
  const probe = windowProbe(`(${OPEN_PROBE.toString()})();`);
  const window = await openWebKitWindow({ width: 1280, height: 800, probe, acceleration: ACCELERATION, cacheModel: 'document-viewer' });
  console.log(
    `WebKitGTK window: 1280 x 800, hardware acceleration ${ACCELERATION}, cache model document viewer (the shell's on this machine; --acceleration to change)`,
  );
  const evaluate: Evaluate = (fn, arg) => window.evaluate(fn, arg);
  try {
    await window.goto(`${server.origin}/`);
    await signInWindow(window, 'ada@example.com', DEMO_PASSWORD);
    const url = `${server.origin}/c/${conversationId}`;
    const pause = () => new Promise((r) => setTimeout(r, 500));
    await window.open(url);
    await pause();
    const openRows = await rowsInDom(evaluate);
    const appOpens: OpenTimes[] = [];
    const staticOpens: OpenTimes[] = [];
    const appPhases: Record<string, number>[] = [];
    const staticPhases: Record<string, number>[] = [];
    let visibleRows = 0;
    if (OPENS > 0) {
      const html = await staticCopy(evaluate);
      visibleRows = (html.match(/role="article"/g) ?? []).length;
      writeFileSync(staticFile, html);
      const openStatic = () => window.open(`${server.origin}/${STATIC_COPY_NAME}`);
      await openStatic();
      // Each open's milestones, with the window's draw of the rows beside the page's own time for them.
      const openAndNote = async (open: () => Promise<OpenTimes>, opens: OpenTimes[], phases: Record<string, number>[]) => {
        const times = await open();
        opens.push(times);
        phases.push({ ...(await openPhases(evaluate)), 'rows drawn in the window': times.drawn });
      };
      for (let i = 0; i < OPENS; i++) {
        await openAndNote(() => window.open(url), appOpens, appPhases);
        await openAndNote(openStatic, staticOpens, staticPhases);
      }
    }
    const recordOpen = PERF_DIR ? startPerf(window.webProcesses(), join(PERF_DIR, 'webkit-open.data')) : null;
    const lastOpen = OPENS > 0 || recordOpen ? (await window.open(url)).drawn : 0;
    await recordOpen?.();
    if (TIMELINE) console.log(await openTimeline(evaluate, lastOpen));
    const scrolls: Scroll[] = [];
    let topRows = 0;
    for (let i = 0; i < SCROLLS; i++) {
      if (i > 0) await window.open(url);
      await pause();
      const record = PERF_DIR && i === SCROLLS - 1 ? startPerf(window.webProcesses(), join(PERF_DIR, 'webkit-scroll.data')) : null;
      const scroll = await scrollToTop(evaluate);
      await record?.();
      scrolls.push(scroll);
      topRows = await rowsInDom(evaluate);
      if (BLANK) console.log(`frames with part of the window blank: ${scroll.blankFrames} of ${scroll.frames}; widest blank ${scroll.widestBlank.toFixed(0)} px`);
      if (SCROLLS > 1) {
        console.log(
          `scroll ${i + 1} of ${SCROLLS}: ${scroll.ms.toFixed(0)} ms, reached the first message: ${scroll.reachedFirst ? 'yes' : 'no'}, frames over ${LONG_TASK_MS} ms: ${scroll.slowFrames} of ${scroll.frames}, longest frame ${scroll.longestFrame.toFixed(0)} ms`,
        );
      }
    }
    const drawn = (opens: OpenTimes[]) => opens.map((o) => o.drawn);
    printFigures('WebKitGTK', { openRows, topRows, scrolls, appOpens: drawn(appOpens), staticOpens: drawn(staticOpens), visibleRows });
    if (OPENS > 0) {
      // The measure before the window took the draw: the page's first task after the rows' frame, a timer
      // that runs behind the tasks the app had already posted (the static copy posts none).
      const tasks = (opens: OpenTimes[]) => opens.map((o) => o.taskAfterFrame);
      const [app, ref] = [tasks(appOpens), tasks(staticOpens)];
      console.log(
        `WebKitGTK: the same opens taken at the page's first task after the rows' frame: ${median(app).toFixed(0)} ms (${spread(app)}); static page: ${median(ref).toFixed(0)} ms (${spread(ref)}); ratio ${(median(app) / median(ref)).toFixed(2)}`,
      );
      console.log(`WebKitGTK: where the opens went, the median of each milestone (ms from the navigation's start), app / static page:`);
      const at = (name: string) => median(appPhases.map((p) => p[name] ?? 0));
      for (const name of Object.keys(appPhases[0]!).sort((x, y) => at(x) - at(y))) {
        const of = (phases: Record<string, number>[]) => {
          const xs = phases.map((p) => p[name]).filter((x): x is number => x !== undefined);
          return xs.length ? `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)})` : '-';
        };
        console.log(`  ${name.padEnd(40)} ${of(appPhases).padStart(16)}  ${of(staticPhases).padStart(16)}`);
      }
    }
  } finally {
    await window.close();
    await server.dispose();
  }
}

/**
 * An open's milestones, each from the navigation's start: the document's, the probe's marks and the last
 * script or style sheet answered before the rows were painted.
 */
function openPhases(evaluate: Evaluate): Promise<Record<string, number>> {
  return evaluate(() => {
    const w = window as unknown as { __openMarks: Record<string, number>; __rowsPaintedAt: number };
    const n = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
    const files = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
      (r) => /\.(js|css)$/.test(new URL(r.name).pathname) && r.responseEnd <= w.__rowsPaintedAt,
    );
    const phases: Record<string, number> = {
      'document answered': n.responseEnd,
      'document parsed': n.domInteractive,
      'last script or style sheet answered': Math.max(0, ...files.map((r) => r.responseEnd)),
      'module scripts run (DOMContentLoaded)': n.domContentLoadedEventEnd,
    };
    for (const [name, at] of Object.entries(w.__openMarks)) if (name !== 'list at its foot' && name !== 'list in the document') phases[name] = at;
    phases["first task after the rows' frame"] = w.__rowsPaintedAt;
    return phases;
  }, null);
}

/**
 * `perf record` of the given processes (the window's web process) with call graphs, until the answered
 * function is called. With Debian's WebKitGTK 2.50 it tells the engine's libraries apart (JavaScriptCore,
 * WebKit, the kernel, harfbuzz, ICU) but names few functions: JavaScriptCore wrote no map of its JIT code
 * (JSC_logJITCodeForPerf=1 in the environment made none), and libwebkit2gtk has no symbols without its debug
 * package. JSC_logGC=1 in the bench's environment has the web process print every collection and its pauses.
 */
function startPerf(pids: number[], file: string): () => Promise<void> {
  mkdirSync(dirname(file), { recursive: true });
  const perf = spawn('perf', ['record', '-F', '999', '-g', '-o', file, '-p', pids.join(',')], { stdio: ['ignore', 'ignore', 'inherit'] });
  return async () => {
    const ended = new Promise((r) => perf.once('exit', r));
    perf.kill('SIGINT');
    await ended;
    console.log(`perf: ${file} (perf report -i ${file} --no-children)`);
  };
}

async function measure(dist: string, staticFile: string) {
  await withServerAndBrowser(async (server, browser) => {
    const { page, context } = browser;
    await signInByPassword(page, server.origin);
    await server.stop();
    const seededAt = performance.now();
    const { conversationId } = seedConversation(join(server.dir, 'chat.sqlite'), MESSAGES);
    console.log(`seeded ${MESSAGES} messages in ${(performance.now() - seededAt).toFixed(0)} ms`);
    await server.start();
    // tsx names the functions it compiles through a helper the page lacks; give the page one.
    await context.addInitScript({ content: 'window.__name = (f) => f;' });
    await reportRowsPainted(context);
    await context.addInitScript(OPEN_PROBE);
    await page.setViewportSize({ width: 1280, height: 800 });

    const url = `${server.origin}/c/${conversationId}`;
    // A warm-up open of each (it also fills the HTTP cache), then the opens of the two interleaved, so the
    // machine's load moves both alike.
    await openedAt(page, url);
    await page.waitForTimeout(500);
    const evaluate = inPage(page);
    const openRows = await rowsInDom(evaluate);
    const appOpens: number[] = [];
    const staticOpens: number[] = [];
    let visibleRows = 0;
    if (OPENS > 0) {
      const html = await staticCopy(evaluate);
      visibleRows = (html.match(/role="article"/g) ?? []).length;
      writeFileSync(staticFile, html);
      const staticUrl = `${server.origin}/${STATIC_COPY_NAME}`;
      const openStatic = () => openedAt(page, staticUrl);
      await openStatic();
      for (let i = 0; i < OPENS; i++) {
        appOpens.push(await openedAt(page, url));
        staticOpens.push(await openStatic());
      }
    }

    const tracing = TRACE_FILE ? await context.newCDPSession(page) : null;
    // With --profile, the last open is profiled too (the trace, when asked for, takes it instead).
    const openProfiler = PROFILE_DIR && !tracing ? await context.newCDPSession(page) : null;
    if (tracing || openProfiler) await page.goto('about:blank');
    const endTrace = tracing ? await startTrace(tracing, 'devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.execute,blink,loading') : null;
    const endOpenProfile = openProfiler ? await startCpuProfile(openProfiler, 100) : null;
    const lastOpen = OPENS > 0 || tracing || openProfiler ? await openedAt(page, url) : 0;
    if (endOpenProfile) {
      await endOpenProfile(PROFILE_DIR, 'conversation-open', 'profile of the last open');
      await openProfiler!.detach();
    }
    if (endTrace) {
      await endTrace(TRACE_FILE, 'trace of the last open');
      await tracing!.detach();
    }
    if (TIMELINE) console.log(await openTimeline(evaluate, lastOpen));
    const scrolls: Awaited<ReturnType<typeof scrollToTop>>[] = [];
    let topRows = 0;
    for (let i = 0; i < SCROLLS; i++) {
      // Every scroll after the first starts from a fresh open of the list, at its foot.
      if (i > 0) await openedAt(page, url);
      await page.waitForTimeout(500);
      // With --profile, the last scroll is profiled; with --trace-scroll, it is traced.
      const last = i === SCROLLS - 1;
      const cdp = PROFILE_DIR && last ? await context.newCDPSession(page) : null;
      const endProfile = cdp ? await startCpuProfile(cdp, 200) : null;
      const scrollTracing = TRACE_SCROLL_FILE && last ? await context.newCDPSession(page) : null;
      const heap = HEAP_PROFILE_DIR && last ? await context.newCDPSession(page) : null;
      const endHeapProfile = heap ? await startHeapProfile(heap, 16_384, SURVIVORS) : null;
      const endScrollTrace = scrollTracing ? await startTrace(scrollTracing, 'devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink') : null;
      const scroll = await scrollToTop(evaluate);
      if (endScrollTrace) {
        await endScrollTrace(TRACE_SCROLL_FILE, 'trace of the last scroll');
        await scrollTracing!.detach();
      }
      if (endHeapProfile) {
        await endHeapProfile(HEAP_PROFILE_DIR, 'conversation-scroll', SURVIVORS ? 'allocations of the scroll that outlived the young collections' : 'allocations of the scroll');
        await heap!.detach();
      }
      if (endProfile) {
        await endProfile(PROFILE_DIR, 'conversation-scroll', 'profile of the scroll');
        await cdp!.detach();
      }
      scrolls.push(scroll);
      topRows = await rowsInDom(evaluate);
      if (BLANK) console.log(`frames with part of the window blank: ${scroll.blankFrames} of ${scroll.frames}; widest blank ${scroll.widestBlank.toFixed(0)} px`);
      if (SCROLLS > 1) {
        console.log(
          `scroll ${i + 1} of ${SCROLLS}: ${scroll.ms.toFixed(0)} ms, reached the first message: ${scroll.reachedFirst ? 'yes' : 'no'}, long tasks: ${scroll.tasks}, longest task ${scroll.longestTask.toFixed(0)} ms, longest frame ${scroll.longestFrame.toFixed(0)} ms`,
        );
      }
    }
    printFigures('Chromium', { openRows, topRows, scrolls, appOpens, staticOpens, visibleRows });
  }, dist);
}

runBench(main);
