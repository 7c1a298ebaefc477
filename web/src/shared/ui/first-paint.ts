// The first screen of the page is drawn before anything it does not show: the parts of the frame that
// wait for it (the bell, the billing notice, the side panels, the counters of other screens) mount, and
// their queries start, once the first signed-in screen has been painted. Asking for them in the same task
// as that screen made it wait for their requests to start and for the answers' renders.
import { useEffect, useSyncExternalStore } from 'react';

/** The longest wait for a painted frame: a hidden page draws none. */
const NO_FRAME_MS = 200;

let painted = false;
let waiting = false;
const listeners = new Set<() => void>();

function markPainted(): void {
  if (painted) return;
  painted = true;
  for (const listener of [...listeners]) listener();
}

/**
 * Waits for the frame that shows what is mounted now, then for the page to be idle after it: what the first
 * screen does next (its own answers, the rows it measures) goes first.
 */
function afterNextPaint(): void {
  if (waiting || painted) return;
  waiting = true;
  const timer = setTimeout(markPainted, NO_FRAME_MS);
  if (typeof requestAnimationFrame !== 'function') return;
  requestAnimationFrame(() => {
    const done = () => {
      clearTimeout(timer);
      markPainted();
    };
    if (typeof requestIdleCallback === 'function') requestIdleCallback(done, { timeout: NO_FRAME_MS / 2 });
    else setTimeout(done, 16);
  });
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const isPainted = () => painted;

/**
 * False until the first screen that asked has been painted, true from then on for the rest of the page's
 * life (later screens are not held back).
 */
export function useFirstPaintDone(): boolean {
  const done = useSyncExternalStore(subscribe, isPainted, isPainted);
  useEffect(() => {
    if (!done) afterNextPaint();
  }, [done]);
  return done;
}

/** Sets whether the first screen counts as painted (and, when not, lets the next screen wait again), for tests. */
export function markFirstPaintDoneForTesting(done = true): void {
  painted = done;
  waiting = false;
  if (done) for (const listener of [...listeners]) listener();
}
