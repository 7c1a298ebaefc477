// Applies the realtime "goal." events to ["goals"], and refreshes its task counts after task events.
import type { QueryClient } from '@tanstack/react-query';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { goalsKey } from '../api/goals-api';
import type { GoalsData } from '../types';
import { applyGoalsEvent } from './goal-patches';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

/** A burst of task events within this time causes one refetch of the goals. */
export const GOALS_REFRESH_MS = 750;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Calls `fn` once, `ms` after the first of a burst of calls to the returned trigger. */
export function coalesce(fn: () => void, ms: number, timers: Timers = pageTimers): { trigger(): void; cancel(): void } {
  let pending: unknown = null;
  return {
    trigger() {
      if (pending !== null) return;
      pending = timers.setTimeout(() => {
        pending = null;
        fn();
      }, ms);
    },
    cancel() {
      if (pending !== null) timers.clearTimeout(pending);
      pending = null;
    },
  };
}

/** Listens for goal and task events for as long as the returned function is not called. */
export function startGoalsLive(client: QueryClient, source: EventSource, timers: Timers = pageTimers): () => void {
  const refresh = coalesce(() => void client.invalidateQueries({ queryKey: goalsKey }), GOALS_REFRESH_MS, timers);
  const off = source.on((event) => {
    if (event.type.startsWith('task.')) {
      // Task counts change with tasks; a burst of task events refetches the whole list once.
      refresh.trigger();
      return;
    }
    if (!event.type.startsWith('goal.')) return;
    const before = client.getQueryData<GoalsData>(goalsKey);
    const { data, invalidate } = applyGoalsEvent(before, event);
    if (data !== before) {
      client.setQueryData<GoalsData>(goalsKey, data);
      if (before === undefined) void client.invalidateQueries({ queryKey: goalsKey, refetchType: 'none' });
    }
    if (invalidate) void client.invalidateQueries({ queryKey: goalsKey });
  });
  return () => {
    off();
    refresh.cancel();
  };
}
