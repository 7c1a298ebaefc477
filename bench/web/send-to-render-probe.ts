// The page side of the send-to-render bench, and a summary of a CPU profile.

/** What the probe in the page knows; in MiniBrowser it is posted to the bench's collector as it stands. */
export interface ProbeReport {
  ready: boolean;
  tag: string;
  /** Message number to the time its row entered the document (the page's clock, ms since the epoch). */
  rows: Record<string, number>;
  /** Message number to the time its event reached the page's realtime socket (same clock). */
  frames: Record<string, number>;
  longestFrame: number;
  longestTask: number | null;
  /** The page's clock minus the bench's (collector runs only). */
  clockOffset: number;
  reset: (tag: string) => void;
}

/**
 * Installed in the page before its own scripts (an init script in Chromium, a script the bench's front
 * adds to the HTML for MiniBrowser). `collector` is the bench's address prefix in collector runs, null
 * when the bench reads `window.__s2r` itself.
 */
export const PAGE_PROBE = function probe(collector: string | null) {
  const clock = () => performance.timeOrigin + performance.now();
  const state = {
    ready: false,
    tag: '',
    rows: {} as Record<string, number>,
    frames: {} as Record<string, number>,
    longestFrame: 0,
    longestTask: null as number | null,
    clockOffset: 0,
    reset(tag: string) {
      state.tag = tag;
      state.rows = {};
      state.frames = {};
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
    }
  };
  const start = () => {
    new MutationObserver((records) => {
      const at = clock();
      if (!state.tag) return;
      for (const r of records) for (const n of r.addedNodes) if (n.nodeType === 1) note(n as Element, at);
    }).observe(document.documentElement, { childList: true, subtree: true });
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) state.longestTask = Math.max(state.longestTask ?? 0, e.duration);
      }).observe({ type: 'longtask', buffered: false });
      state.longestTask = 0;
    } catch {
      // No long-task entries in this engine: frame gaps only.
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
  // Collector runs: sign in with the page's cookie session, open the channel, then report every half second.
  const KEY = 's2r-config';
  const asked = new URLSearchParams(location.search).get('s2r');
  if (asked) {
    sessionStorage.setItem(KEY, asked);
    const c = JSON.parse(asked) as { path: string; email: string; password: string };
    void fetch('/api/auth/login', {
      method: 'POST',
      credentials: 'include',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: c.email, password: c.password, session: 'cookie' }),
    }).then(() => location.replace(c.path));
    return;
  }
  const config = sessionStorage.getItem(KEY);
  if (!config) return;
  const { tag } = JSON.parse(config) as { tag: string };
  const offset = async () => {
    let best = Infinity;
    for (let i = 0; i < 10; i++) {
      const before = clock();
      const theirs = Number(await (await fetch(collector + '/clock', { cache: 'no-store' })).text());
      const after = clock();
      if (after - before < best) {
        best = after - before;
        state.clockOffset = (before + after) / 2 - theirs;
      }
    }
  };
  const post = () =>
    fetch(collector + '/report', { method: 'POST', body: JSON.stringify({ ...state, reset: undefined }) }).catch(() => undefined);
  const wait = () => {
    if (!state.ready) return void setTimeout(wait, 100);
    void offset().then(() => {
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
