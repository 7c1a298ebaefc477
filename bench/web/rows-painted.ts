// How the page benches time an open: a script in every document that reports, through a binding, when the
// list's newest rows have been painted, and the open of an address up to that moment.
import type { BrowserContext, Page } from 'playwright-core';

/** Records long tasks and the moment the list's rows are painted, from the start of every document. */
export const OPEN_PROBE = () => {
  const w = window as unknown as {
    __longTasks: number[];
    __openTasks: { start: number; duration: number }[];
    __rowsPaintedAt: number | null;
    __openMarks: Record<string, number>;
  };
  w.__longTasks = [];
  w.__openTasks = [];
  w.__rowsPaintedAt = null;
  w.__openMarks = {};
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      w.__longTasks.push(e.duration);
      if (w.__rowsPaintedAt === null) w.__openTasks.push({ start: e.startTime, duration: e.duration });
    }
  }).observe({ type: 'longtask', buffered: true });
  const mark = (name: string) => (w.__openMarks[name] ??= performance.now());
  const check = () => {
    if (w.__rowsPaintedAt !== null) return true;
    const log = document.querySelector('[role="log"]');
    if (log) mark('list in the document');
    if (!log || !log.querySelector('[role="article"]')) return false;
    mark('first row in the document');
    // The open is done when the newest rows are the ones shown.
    if (log.scrollHeight - log.scrollTop - log.clientHeight > 2) return false;
    mark('list at its foot');
    // The first task after the frame that paints the rows. A timer would queue behind what the page had
    // already posted (the app's effects, which run after that frame), and count it in; a task of the highest
    // priority runs first, in the static page and the app alike.
    const scheduler = (window as unknown as { scheduler?: { postTask: (fn: () => void, options: { priority: string }) => unknown } }).scheduler;
    const afterFrame = (fn: () => void) => (scheduler ? void scheduler.postTask(fn, { priority: 'user-blocking' }) : void setTimeout(fn, 0));
    requestAnimationFrame(() => {
      // The frame's start, before the engine draws it: what runs between this and the paint taken below is
      // the frame's own style, layout and paint, and the tasks queued before the one posted here. The
      // WebKitGTK window takes the paint from this moment on where it is drawn, in its own process.
      const frameAt = mark('frame for the rows');
      afterFrame(() => {
        w.__rowsPaintedAt ??= performance.now();
        (window as unknown as { __reportRowsPainted?: (ms: number, frameAt: number) => void }).__reportRowsPainted?.(w.__rowsPaintedAt, frameAt);
      });
    });
    return true;
  };
  const watch = new MutationObserver(() => {
    if (check()) watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
  const poll = () => {
    if (!check()) requestAnimationFrame(poll);
  };
  poll();
};

/**
 * The page reports its rows painted through a binding rather than being polled: polling would run the
 * browser client's own script in the page during the open, and the app's open, still drawing its first
 * frame when its document has loaded, would pay for it where the static copy does not.
 */
let rowsPainted: ((ms: number) => void) | null = null;
export async function reportRowsPainted(context: BrowserContext): Promise<void> {
  await context.exposeBinding('__reportRowsPainted', (_source, ms: number) => rowsPainted?.(ms));
}

/**
 * Opens `url` from a blank page and answers when its rows were painted, in the page's time from the start of
 * its navigation. `blankAfter` takes the page to a blank one again once they are: left open, the page goes on
 * with what follows its first screen, beside whatever the bench does next in another browser.
 */
export async function openedAt(page: Page, url: string, { blankAfter = false } = {}): Promise<number> {
  // Each open starts from a blank page, for the app and the static copy alike: the time is the page's
  // own open, not the unloading of the page before it (which, for the app, is still settling in the
  // moments after its rows were painted).
  await page.goto('about:blank');
  const painted = new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no rows painted at ${url} within 60 s`)), 60_000);
    rowsPainted = (ms) => {
      clearTimeout(timer);
      rowsPainted = null;
      resolve(ms);
    };
  });
  await page.goto(url);
  const ms = await painted;
  if (blankAfter) await page.goto('about:blank');
  return ms;
}
