// How the benches of screens drawn a step at a time (the board, the org chart) time an open against a static
// copy of the part of the screen that shows: a script in every document that reports, through the binding of
// rows-painted.ts, when every item the static copy shows is painted, and notes when all of the screen's items
// are painted, the long tasks from the navigation on, and the longest frame until then.
import type { BrowserContext, Page } from 'playwright-core';
import { openedAt, reportRowsPainted } from './rows-painted.js';
import { traceOpen } from './trace-long-tasks.js';

/** What an open waits for; kept in the page's storage for the probe, which runs before any script of the page. */
export interface OpenExpectation {
  /** The items of the screen (cards, members). */
  item: string;
  /** Inside an item, the part whose text names it (`:scope` for the item's whole text). */
  title: string;
  /** The group an item is in (a column), named by its place among the groups; none: one group. */
  group: string | null;
  /** The names (`group|title`) of the items the window shows, each as often as it shows. */
  shown: string[];
  /** How many items the whole screen has. */
  all: number;
}

const EXPECT_KEY = 'bench.openExpectation';

/** Records the open's figures from the start of every document (an init script). */
export const SCREEN_PROBE = (key: string) => {
  const w = window as unknown as {
    __longTasks: { start: number; duration: number }[];
    __shownPaintedAt: number | null;
    __allPaintedAt: number | null;
    __longestFrame: number;
    __longestFrameAt: number;
    __firstItemAt: number | null;
    __reportRowsPainted?: (ms: number, frameAt: number) => void;
  };
  w.__longTasks = [];
  w.__firstItemAt = null;
  w.__shownPaintedAt = null;
  w.__allPaintedAt = null;
  w.__longestFrame = 0;
  w.__longestFrameAt = 0;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) w.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  let expected: { item: string; title: string; group: string | null; shown: string[]; all: number } | null = null;
  try {
    expected = JSON.parse(localStorage.getItem(key) ?? 'null');
  } catch {
    expected = null;
  }
  if (!expected) return;
  const want = expected;
  const wanted = new Map<string, number>();
  for (const name of want.shown) wanted.set(name, (wanted.get(name) ?? 0) + 1);
  // The first task after the frame that paints what is in the document now, posted at the highest priority
  // (a timer would queue behind what the page had already posted, and count it in); it is given the time of
  // the frame's callback, from which the WebKitGTK window takes the paint where it is drawn.
  const scheduler = (window as unknown as { scheduler?: { postTask: (fn: () => void, options: { priority: string }) => unknown } }).scheduler;
  const afterFrame = (fn: (frameAt: number) => void) =>
    requestAnimationFrame(() => {
      const frameAt = performance.now();
      const task = () => fn(frameAt);
      if (scheduler) void scheduler.postTask(task, { priority: 'user-blocking' });
      else setTimeout(task, 0);
    });
  const shownAreIn = () => {
    const items = document.querySelectorAll(want.item);
    if (items.length < want.shown.length) return false;
    const groups = want.group ? [...document.querySelectorAll(want.group)] : [];
    const have = new Map<string, number>();
    for (const item of items) {
      const group = want.group ? groups.indexOf(item.closest(want.group)!) : 0;
      const name = `${group}|${item.querySelector(want.title)?.textContent ?? ''}`;
      have.set(name, (have.get(name) ?? 0) + 1);
    }
    for (const [name, n] of wanted) if ((have.get(name) ?? 0) < n) return false;
    return true;
  };
  let shownSeen = false;
  let allSeen = false;
  const check = () => {
    if (w.__firstItemAt === null && document.querySelector(want.item)) w.__firstItemAt = performance.now();
    if (!shownSeen && shownAreIn()) {
      shownSeen = true;
      afterFrame((frameAt) => {
        w.__shownPaintedAt ??= performance.now();
        w.__reportRowsPainted?.(w.__shownPaintedAt, frameAt);
      });
    }
    if (shownSeen && !allSeen && document.querySelectorAll(want.item).length >= want.all) {
      allSeen = true;
      afterFrame(() => (w.__allPaintedAt ??= performance.now()));
    }
    return allSeen;
  };
  const watch = new MutationObserver(() => {
    if (check()) watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
  // Frames until all is painted and one more: the gaps between them.
  let last: number | null = null;
  const frame = (now: number) => {
    if (last !== null && now - last > w.__longestFrame) {
      w.__longestFrame = now - last;
      w.__longestFrameAt = now;
    }
    last = now;
    if (w.__allPaintedAt === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  check();
};

/** The probe as a script of its own, for the WebKitGTK window's user script. */
export const screenProbeSource = () => `(${SCREEN_PROBE.toString()})(${JSON.stringify(EXPECT_KEY)});`;

/**
 * Readies Chromium's page for timed opens: the probe in every document from its start, its report through
 * the binding of rows-painted.ts, and a window of 1280 x 800.
 */
export async function readyForOpens(context: BrowserContext, page: Page): Promise<void> {
  // tsx names the functions it compiles through a helper the page lacks; give the page one.
  await context.addInitScript({ content: 'window.__name = (f) => f;' });
  await reportRowsPainted(context);
  await context.addInitScript(SCREEN_PROBE, EXPECT_KEY);
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** Traces one open of `url` in Chromium, to the whole screen drawn, into `file` (see trace-long-tasks.ts). */
export async function traceScreenOpen(context: BrowserContext, page: Page, url: string, expectation: OpenExpectation, file: string): Promise<void> {
  await expectOpen(inChromium(page), expectation);
  const cdp = await context.newCDPSession(page);
  await traceOpen(cdp, file, 'trace of an open, to the whole screen drawn', async () => {
    await openedAt(page, url);
    await openSettled(inChromium(page));
  });
  await cdp.detach();
}

/** What runs a function in the page: Chromium's page, or the WebKitGTK window (webkit-window.ts). */
export interface InPage {
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<Awaited<R>>;
}

/** Chromium's page as an `InPage`. */
export const inChromium = (page: Page): InPage => ({ evaluate: (fn, arg) => page.evaluate(fn as never, arg) as never });

/** Sets what the next opens wait for (on a page of the server's origin). */
export const expectOpen = (page: InPage, expectation: OpenExpectation) =>
  page.evaluate(([key, value]) => localStorage.setItem(key, value), [EXPECT_KEY, JSON.stringify(expectation)] as const);

/**
 * The screen as it stands, without scripts: the static reference. With `visibleOnly`, only the items that
 * show in the window are kept (an item shows when the box of its `box` part, itself when null, meets the
 * window and the box of every scrolling element around it); the names of those are answered for the probe.
 */
export async function staticCopy(
  page: InPage,
  expectation: Pick<OpenExpectation, 'item' | 'title' | 'group'>,
  box: string | null,
  visibleOnly: boolean,
): Promise<{ html: string; items: number; shown: string[] }> {
  return page.evaluate(
    ({ item, title, group, box, visibleOnly }) => {
      const doc = document.documentElement.cloneNode(true) as HTMLElement;
      for (const s of doc.querySelectorAll('script, link[rel="modulepreload"]')) s.remove();
      const live = [...document.querySelectorAll(item)];
      const copies = [...doc.querySelectorAll(item)];
      const groups = group ? [...document.querySelectorAll(group)] : [];
      const meets = (a: DOMRect, b: { top: number; bottom: number; left: number; right: number }) =>
        a.bottom > b.top && a.top < b.bottom && a.right > b.left && a.left < b.right;
      const shows = (el: Element) => {
        const part = box ? (el.querySelector(box) ?? el) : el;
        const r = part.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) return false;
        if (!meets(r, { top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth })) return false;
        for (let up = el.parentElement; up; up = up.parentElement) {
          const style = getComputedStyle(up);
          if (style.overflowX !== 'visible' || style.overflowY !== 'visible') {
            if (!meets(r, up.getBoundingClientRect())) return false;
          }
        }
        return true;
      };
      const shown: string[] = [];
      live.forEach((el, i) => {
        if (visibleOnly && !shows(el)) {
          copies[i]!.remove();
          return;
        }
        const at = group ? groups.indexOf(el.closest(group)!) : 0;
        shown.push(`${at}|${el.querySelector(title)?.textContent ?? ''}`);
      });
      // Items inside items that were removed went with them.
      return { html: '<!doctype html>' + doc.outerHTML, items: doc.querySelectorAll(item).length, shown };
    },
    { ...expectation, box, visibleOnly },
  );
}

/**
 * The open's figures once the whole screen is painted and the page has gone idle; `longestFrameAt` is when
 * the longest frame ended (ms from the navigation).
 */
export async function openSettled(
  page: InPage,
): Promise<{
  allPaintedAt: number;
  longestTask: number;
  longTasks: number[];
  longestFrame: number;
  longestFrameAt: number;
  phases: { firstApiAt: number; dataAt: number; firstItemAt: number };
}> {
  // Long tasks are reported after they end: once all is painted, wait for the page to go idle, then a frame
  // more (WebKitGTK has no idle callbacks and no long task entries: a short timer there).
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const w = window as unknown as { __allPaintedAt: number | null };
        const gaveUpAt = performance.now() + 120_000;
        const idle = (fn: () => void) => (typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout: 2_000 }) : setTimeout(fn, 100));
        const wait = () => {
          if (w.__allPaintedAt !== null) idle(() => requestAnimationFrame(() => setTimeout(resolve, 0)));
          else if (performance.now() > gaveUpAt) reject(new Error('the screen was not all painted within 120 s'));
          else setTimeout(wait, 100);
        };
        wait();
      }),
    null,
  );
  return page.evaluate(() => {
    const w = window as unknown as {
      __longTasks: { start: number; duration: number }[];
      __allPaintedAt: number;
      __longestFrame: number;
      __longestFrameAt: number;
      __firstItemAt: number | null;
    };
    const longTasks = w.__longTasks.map((t) => t.duration);
    // Where the open's time went: the page's first request to the API (its scripts have run by then), the
    // last answer that came before the screen's first item was in the document, and that first item.
    const firstItemAt = w.__firstItemAt ?? NaN;
    const api = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter((e) => new URL(e.name).pathname.startsWith('/api/'));
    const phases = {
      firstApiAt: Math.min(...api.map((e) => e.startTime)),
      dataAt: Math.max(0, ...api.filter((e) => e.responseEnd < firstItemAt).map((e) => e.responseEnd)),
      firstItemAt,
    };
    return { allPaintedAt: w.__allPaintedAt, longestTask: Math.max(0, ...longTasks), longTasks, longestFrame: w.__longestFrame, longestFrameAt: w.__longestFrameAt, phases };
  }, null);
}
