// The opens of a screen drawn a step at a time in WebKitGTK, the shell's engine: the conversation bench's bare
// WebKitGTK window (webkit-window.ts) with the shell's engine settings, the probe of screen-open.ts as its user
// script, signed in as Ada, the app's opens interleaved with a static copy of what its window shows, served
// by the same server. The open ends at the window's first draw after the frame that shows the visible items
// (webkit-window.py); the page's first task after that frame is printed beside it. WebKitGTK has no long task
// entries: its figures are the open and the frames, and the open's steps: the page's first API request, the
// last answer before the first item, and that item in the document.
import { writeFileSync } from 'node:fs';
import { DEMO_EMAIL, DEMO_PASSWORD } from '../../web/e2e/harness.js';
import { median, spread } from './bench-support.js';
import { expectOpen, openSettled, screenProbeSource, staticCopy, type OpenExpectation } from './screen-open.js';
import { openWebKitWindow, signInWindow, windowProbe } from './webkit-window.js';

export interface WebKitScreen {
  origin: string;
  /** The app's address of the screen. */
  url: string;
  /** What names the screen's items (see OpenExpectation), and the part of an item whose box tells whether it shows. */
  items: Pick<OpenExpectation, 'item' | 'title' | 'group'>;
  box: string | null;
  /** How many items the whole screen has at least once drawn (the first open counts them once that many are in). */
  atLeast: number;
  /** The file of the static copy and its address on the server. */
  staticFile: string;
  staticUrl: string;
  opens: number;
  /** What the figures are of ("cards", "members"). */
  noun: string;
  /**
   * Requests of the screen's own (its code's chunks, its data) whose times each open notes, named, each by
   * a pattern of the address's path: printed, how many times each was fetched and when the last fetch was in.
   */
  requests?: { name: string; path: string }[];
}

/** Of each named request, how many fetches the open made and when the last was in (ms from the navigation). */
const requestsOfOpen = (requests: { name: string; path: string }[]) => {
  const entries = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).map((e) => ({ path: new URL(e.name).pathname, end: e.responseEnd }));
  return requests.map(({ path }) => {
    const pattern = new RegExp(path);
    const fetches = entries.filter((e) => pattern.test(e.path));
    return { fetches: fetches.length, lastIn: fetches.length ? Math.max(...fetches.map((e) => e.end)) : NaN };
  });
};

export async function measureOpensInWebKit(screen: WebKitScreen): Promise<void> {
  const window = await openWebKitWindow({ width: 1280, height: 800, probe: windowProbe(screenProbeSource()), acceleration: 'never', cacheModel: 'document-viewer' });
  console.log("WebKitGTK window: 1280 x 800, hardware acceleration never, cache model document viewer (the shell's on this machine)");
  try {
    await window.goto(`${screen.origin}/`);
    await signInWindow(window, DEMO_EMAIL, DEMO_PASSWORD);
    // A first open draws the whole screen, so that the copy knows which of its items the window shows.
    await window.goto(screen.url);
    const all = await window.evaluate(
      ({ item, atLeast }) =>
        new Promise<number>((resolve) => {
          const count = () => document.querySelectorAll(item).length;
          const wait = () => (count() >= atLeast ? setTimeout(() => resolve(count()), 1_000) : setTimeout(wait, 100));
          wait();
        }),
      { item: screen.items.item, atLeast: screen.atLeast },
    );
    const visible = await staticCopy(window, screen.items, screen.box, true);
    writeFileSync(screen.staticFile, visible.html);
    const openOnce = async (url: string, all: number) => {
      await expectOpen(window, { ...screen.items, shown: visible.shown, all });
      const { drawn, taskAfterFrame } = await window.open(url);
      return { ms: drawn, taskAfterFrame, ...(await openSettled(window)) };
    };
    await openOnce(screen.url, all);
    await openOnce(screen.staticUrl, visible.items);
    const app = { opens: [] as number[], tasks: [] as number[], frames: [] as number[], framesAt: [] as number[], all: [] as number[], firstApi: [] as number[], data: [] as number[], firstItem: [] as number[], requests: [] as ReturnType<typeof requestsOfOpen>[] };
    const still = { opens: [] as number[], tasks: [] as number[], frames: [] as number[] };
    for (let i = 0; i < screen.opens; i++) {
      const a = await openOnce(screen.url, all);
      app.opens.push(a.ms);
      app.tasks.push(a.taskAfterFrame);
      app.frames.push(a.longestFrame);
      app.framesAt.push(a.longestFrameAt);
      app.all.push(a.allPaintedAt);
      app.firstApi.push(a.phases.firstApiAt);
      app.data.push(a.phases.dataAt);
      app.firstItem.push(a.phases.firstItemAt);
      if (screen.requests) app.requests.push(await window.evaluate(requestsOfOpen, screen.requests));
      const s = await openOnce(screen.staticUrl, visible.items);
      still.opens.push(s.ms);
      still.tasks.push(s.taskAfterFrame);
      still.frames.push(s.longestFrame);
    }
    const open = median(app.opens);
    const ref = median(still.opens);
    console.log(`WebKitGTK: ${all} ${screen.noun} in all; visible in the window: ${visible.items}`);
    console.log(
      `WebKitGTK: open to the visible ${screen.noun} painted (the window's first draw after their frame): ${open.toFixed(0)} ms (median of ${screen.opens}, ${spread(app.opens)}); static page of the same ${visible.items}: ${ref.toFixed(0)} ms (${spread(still.opens)}); ratio ${(open / ref).toFixed(2)}`,
    );
    console.log(
      `WebKitGTK: the same, taken as before at the page's first task after the frame: ${median(app.tasks).toFixed(0)} ms (${spread(app.tasks)}); static page: ${median(still.tasks).toFixed(0)} ms (${spread(still.tasks)}); ratio ${(median(app.tasks) / median(still.tasks)).toFixed(2)}`,
    );
    console.log(
      `WebKitGTK: open, longest frame until all ${screen.noun} are painted: ${median(app.frames).toFixed(0)} ms (${spread(app.frames)}); static page: ${median(still.frames).toFixed(0)} ms (${spread(still.frames)})`,
    );
    console.log(`WebKitGTK: the longest frame of each open ended at ${app.framesAt.map((t) => t.toFixed(0)).join(', ')} ms (the visible ${screen.noun} painted at ${app.opens.map((t) => t.toFixed(0)).join(', ')})`);
    console.log(
      `WebKitGTK: the open's steps (medians, ms from the navigation): the page's first API request ${median(app.firstApi).toFixed(0)} (${spread(app.firstApi)}); ` +
        `the last answer before the first of the ${screen.noun} ${median(app.data).toFixed(0)} (${spread(app.data)}); the first in the document ${median(app.firstItem).toFixed(0)} (${spread(app.firstItem)})`,
    );
    for (const [i, { name }] of (screen.requests ?? []).entries()) {
      const ins = app.requests.map((r) => r[i]!.lastIn);
      console.log(`WebKitGTK: ${name}: in at ${median(ins).toFixed(0)} ms (${spread(ins)}), fetched ${app.requests.map((r) => r[i]!.fetches).join(', ')} times`);
    }
    console.log(`WebKitGTK: all ${all} painted at ${median(app.all).toFixed(0)} ms (${spread(app.all)})`);
  } finally {
    await window.close();
  }
}
