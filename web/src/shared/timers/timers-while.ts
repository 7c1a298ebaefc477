// Timers that keep a store's short-lived state in order (pruning, ageing out) have nothing to do while that
// state is empty; run then, they only wake an idle page. These run exactly while the state needs them.
import type { StoreApi } from 'zustand/vanilla';

/**
 * Starts the timers of `start` whenever `needed` turns true for the store's state, and cancels them when it
 * turns false again; checked at once and after every change of the store. Answers a stop function.
 */
export function timersWhile<S>(
  store: StoreApi<S>,
  needed: (state: S) => boolean,
  start: () => unknown[],
  cancel: (handle: unknown) => void,
): () => void {
  let handles: unknown[] | null = null;
  const follow = (state: S) => {
    if (needed(state)) {
      if (handles === null) handles = start();
    } else if (handles !== null) {
      handles.forEach(cancel);
      handles = null;
    }
  };
  follow(store.getState());
  const off = store.subscribe(follow);
  return () => {
    off();
    handles?.forEach(cancel);
    handles = null;
  };
}
