// The page side of the send-to-render bench, and a summary of a CPU profile.

/** What the probe in the page knows; in the shell it is posted to the bench's collector as it stands. */
export interface ProbeReport {
  ready: boolean;
  tag: string;
  /** Message number to the time its row entered the document (the page's clock, ms since the epoch). */
  rows: Record<string, number>;
  /**
   * Message number to the time its row was painted: the first task after the frame that paints it, posted at
   * the highest priority so that it does not queue behind the page's own work (same clock). That frame is the
   * next one for a row put in by a task, and the running one for a row put in by a frame's animation frame
   * callbacks (their rendering follows them in the same frame).
   */
  painted: Record<string, number>;
  /** Message number to the time its event reached the page's realtime socket (same clock). */
  frames: Record<string, number>;
  /**
   * Message number to the mark the page shows with its row: a 4-pixel square at the viewport's bottom right
   * corner whose colour is a count (red, green, blue, most significant first), counted up in the task that
   * puts rows in. Whatever paint shows the row shows this count or a later one, so the first paint on the
   * display that shows at least this count is the row's (window-damage.py reads the square at each damage).
   */
  marks: Record<string, number>;
  longestFrame: number;
  longestTask: number | null;
  /** The page's clock minus the bench's (collector runs only). */
  clockOffset: number;
  reset: (tag: string) => void;
}

/**
 * Installed in the page before its own scripts: an init script in Chromium, where the bench reads
 * `window.__s2r` itself (`collector` null); in the shell, a file of the page copy it embeds
 * (send-to-render.sh), where `collector` is the bench's loopback address, which answers the run's tag and
 * its clock and takes the reports. A second copy in the same page (Chromium is served the same page copy)
 * leaves the first alone.
 */
export const PAGE_PROBE = function probe(collector: string | null) {
  if ((window as unknown as { __s2r?: unknown }).__s2r) return;
  const clock = () => performance.timeOrigin + performance.now();
  const state = {
    ready: false,
    tag: '',
    rows: {} as Record<string, number>,
    painted: {} as Record<string, number>,
    frames: {} as Record<string, number>,
    marks: {} as Record<string, number>,
    longestFrame: 0,
    longestTask: null as number | null,
    clockOffset: 0,
    reset(tag: string) {
      state.tag = tag;
      state.rows = {};
      state.painted = {};
      state.frames = {};
      state.marks = {};
      state.longestFrame = 0;
      state.longestTask = state.longestTask === null ? null : 0;
    },
  };
  (window as unknown as { __s2r: typeof state }).__s2r = state;
  const pattern = /s2r-(\w+)-(\d+)\b/;

  // The page's own socket: when each message's event reached it, to tell the page's time from the wire's.
  const Socket = window.WebSocket;
  const latin1 = new TextDecoder('latin1');
  window.WebSocket = class extends Socket {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener('message', (e: MessageEvent) => {
        const at = clock();
        if (!state.tag) return;
        const text = typeof e.data === 'string' ? e.data : e.data instanceof ArrayBuffer ? latin1.decode(e.data) : '';
        const m = pattern.exec(text);
        if (m && m[1] === state.tag && state.frames[m[2]!] === undefined) state.frames[m[2]!] = at;
      });
    }
  } as typeof WebSocket;

  // Rows in since the last paint was taken; one frame request and one task after it for all of them.
  let unpainted: string[] = [];
  // Rows put in while a frame's animation frame callbacks run: the rendering that follows them in the same
  // frame paints them, and a frame asked for from there would be the next one.
  let inThisFrame: string[] = [];
  const scheduler = (window as unknown as { scheduler?: { postTask: (fn: () => void, options: { priority: string }) => unknown } }).scheduler;
  const afterFrame = (fn: () => void) => (scheduler ? void scheduler.postTask(fn, { priority: 'user-blocking' }) : void setTimeout(fn, 0));
  const taken = (rows: string[]) => {
    const at = clock();
    for (const n of rows) state.painted[n] ??= at;
  };
  // The page's frame requests go through here (the probe is in before the page's scripts), so the probe knows
  // when a frame's callbacks are running.
  let inFrame = false;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback: FrameRequestCallback) =>
    requestFrame((t) => {
      if (!inFrame) {
        inFrame = true;
        afterFrame(() => (inFrame = false));
      }
      callback(t);
    });
  const waitForPaint = (n: string) => {
    if (inFrame) {
      if (inThisFrame.push(n) === 1)
        afterFrame(() => {
          taken(inThisFrame);
          inThisFrame = [];
        });
    } else if (unpainted.push(n) === 1) {
      requestAnimationFrame(() =>
        afterFrame(() => {
          taken(unpainted);
          unpainted = [];
        }),
      );
    }
  };
  let mark = 0;
  let marked = false;
  const square = document.createElement('div');
  square.style.cssText = 'position:fixed;right:0;bottom:0;width:4px;height:4px;z-index:2147483647;pointer-events:none;background:#000';
  const note = (el: Element, at: number) => {
    const text = el.textContent ?? '';
    if (!text.includes('s2r-')) return;
    // A row's text may come after the row itself (a body rendered later): the row it went into counts.
    const holder = el.closest('[role="article"]');
    const rows = holder ? [holder] : [...el.querySelectorAll('[role="article"]')];
    for (const row of rows) {
      const m = pattern.exec(row.textContent ?? '');
      if (!m || m[1] !== state.tag || state.rows[m[2]!] !== undefined) continue;
      state.rows[m[2]!] = at;
      state.marks[m[2]!] = mark + 1;
      marked = true;
      waitForPaint(m[2]!);
    }
  };
  const start = () => {
    new MutationObserver((records) => {
      const at = clock();
      if (!state.tag) return;
      for (const r of records) for (const n of r.addedNodes) if (n.nodeType === 1) note(n as Element, at);
      if (marked) {
        mark++;
        marked = false;
        square.style.background = `rgb(${(mark >> 16) & 255},${(mark >> 8) & 255},${mark & 255})`;
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
    if (document.body) document.body.append(square);
    else document.addEventListener('DOMContentLoaded', () => document.body.append(square), { once: true });
    // Engines without long-task entries (WebKit) leave it null: frame gaps only.
    if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) state.longestTask = Math.max(state.longestTask ?? 0, e.duration);
      }).observe({ type: 'longtask', buffered: false });
      state.longestTask = 0;
    }
    let last = 0;
    const frame = (t: number) => {
      if (last && state.tag) state.longestFrame = Math.max(state.longestFrame, t - last);
      last = t;
      if (!state.ready) {
        const log = document.querySelector('[role="log"]');
        state.ready = !!log && !!log.querySelector('[role="article"]') && log.scrollHeight - log.scrollTop - log.clientHeight < 4;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  if (document.documentElement) start();
  else document.addEventListener('readystatechange', start, { once: true });

  if (collector === null) return;
  // Collector runs (the shell, signed in by its own session): once the channel is shown, the run's tag and
  // the clock from the collector, then a report every half second. The page's origin is the shell's own,
  // not the collector's: the clock and the tag come with a header that lets any origin read them, and the
  // reports go as plain text, which needs none.
  const offset = async () => {
    let best = Infinity;
    for (let i = 0; i < 10; i++) {
      const before = clock();
      const theirs = Number(await (await fetch(collector + '/clock', { cache: 'no-store', credentials: 'omit' })).text());
      const after = clock();
      if (after - before < best) {
        best = after - before;
        state.clockOffset = (before + after) / 2 - theirs;
      }
    }
  };
  const post = () =>
    fetch(collector + '/report', { method: 'POST', mode: 'no-cors', credentials: 'omit', body: JSON.stringify({ ...state, reset: undefined }) }).catch(
      () => undefined,
    );
  const wait = () => {
    if (!state.ready) return void setTimeout(wait, 100);
    void offset()
      .then(async () => (await fetch(collector + '/tag', { cache: 'no-store', credentials: 'omit' })).text())
      .then((tag) => {
        state.reset(tag);
        void post();
        setInterval(() => void post(), 500);
      });
  };
  wait();
}.toString();

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
}

/** The heaviest functions of a CPU profile by self time, one line each. */
export function summariseProfile(profile: { nodes: ProfileNode[]; samples?: number[]; timeDeltas?: number[] }, top = 15): string {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map<string, number>();
  const samples = profile.samples ?? [];
  const deltas = profile.timeDeltas ?? [];
  let total = 0;
  for (let i = 0; i < samples.length; i++) {
    const node = byId.get(samples[i]!);
    const dt = (deltas[i + 1] ?? deltas[i] ?? 0) / 1000;
    total += dt;
    if (!node) continue;
    const f = node.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop() ?? ''}:${f.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + dt);
  }
  return [...self]
    .sort((a, b) => b[1] - a[1])
    .slice(0, top)
    .map(([name, ms]) => `  ${ms.toFixed(0).padStart(6)} ms ${((ms / total) * 100).toFixed(1).padStart(5)}%  ${name}`)
    .join('\n');
}
