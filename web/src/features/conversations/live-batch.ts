// Live events come in bursts on a busy conversation: one cache write and one
// render per event would have the page spend its time on lists that the next
// event replaces. Events are kept per list and written together once per
// animation frame; anything that writes a list itself (a refresh, a send, a
// jump, a resync) first writes what is waiting, so every list sees its
// events in the order they came.
import { defaultScheduler, notifyManager, type QueryClient } from '@tanstack/react-query';

/** Asks for `flush` to run once before the next frame is drawn. */
export type FrameSchedule = (flush: () => void) => void;

/** The page's frame: the next animation frame, or a short timer where frames stop (a hidden tab). */
export const nextFrame: FrameSchedule = (flush) => {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    flush();
  };
  const timer = setTimeout(run, 100);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
};

/**
 * The live path's schedule: an event that comes after the last write has been drawn is written at the end of
 * its own task (`soon`), so its row is in the document before the next frame and painted by it, not a frame
 * later; the events that come after that write and before the next frame wait for the frame and go together.
 * A burst is thus one write at its start and one a frame after, never one per event.
 */
export function writeNowOrNextFrame(frame: FrameSchedule, soon: (run: () => void) => void = queueMicrotask): FrameSchedule {
  let drawnSinceWrite = true;
  return (flush) => {
    if (!drawnSinceWrite) return frame(flush);
    drawnSinceWrite = false;
    frame(() => (drawnSinceWrite = true));
    soon(flush);
  };
}

/** The page's live schedule (see writeNowOrNextFrame). */
export const liveFrame: FrameSchedule = writeNowOrNextFrame(nextFrame);

interface Waiting {
  events: unknown[];
  write: (events: unknown[]) => void;
}

interface Batch {
  schedule: FrameSchedule;
  scheduled: boolean;
  /** Events waiting per list (by key text), lists in the order of their first event. */
  pending: Map<string, Waiting>;
}

const batches = new WeakMap<QueryClient, Batch>();

/**
 * Keeps a live event of the list `id` for the next flush of this cache, which
 * hands every event kept for that list to `write` at once (one cache write).
 */
export function deferEvent<E>(queryClient: QueryClient, schedule: FrameSchedule, id: string, event: E, write: (events: E[]) => void): void {
  let batch = batches.get(queryClient);
  if (!batch) batches.set(queryClient, (batch = { schedule, scheduled: false, pending: new Map() }));
  const waiting = batch.pending.get(id);
  if (waiting) waiting.events.push(event);
  else batch.pending.set(id, { events: [event], write: write as (events: unknown[]) => void });
  if (!batch.scheduled) {
    batch.scheduled = true;
    batch.schedule(() => flushLiveEvents(queryClient));
  }
}

// The cache tells its observers of a write in a later task (a zero timer), which on a busy page waits
// behind every task queued meanwhile and misses the frame the flush runs in. The writes of a flush tell
// them right after it instead (a microtask), so the screen draws the new rows in the same frame; every
// other write keeps the cache's own schedule.
let flushing = 0;
let schedulerSet = false;

function tellAfterFlushes(): void {
  if (schedulerSet) return;
  schedulerSet = true;
  notifyManager.setScheduler((run) => (flushing > 0 ? queueMicrotask(run) : defaultScheduler(run)));
}

/** Writes every live event still waiting for this cache; nothing when none is. */
export function flushLiveEvents(queryClient: QueryClient): void {
  const batch = batches.get(queryClient);
  if (!batch) return;
  batch.scheduled = false;
  if (batch.pending.size === 0) return;
  const waiting = [...batch.pending.values()];
  batch.pending.clear();
  tellAfterFlushes();
  flushing++;
  try {
    notifyManager.batch(() => {
      for (const w of waiting) w.write(w.events);
    });
  } finally {
    flushing--;
  }
}

/** How many lists have events waiting, for tests. */
export function pendingListsForTesting(queryClient: QueryClient): number {
  return batches.get(queryClient)?.pending.size ?? 0;
}
