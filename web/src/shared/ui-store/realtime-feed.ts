// Feeds the UI store from the realtime bus: presence, typing and agent runs.
import { useEffect } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import { bus } from '../realtime/bus';
import type { BusEvent } from '../realtime/bus-event';
import { uiStore } from './page-store';
import { startUiStoreTimers, type SnapshotRun, type UiStore } from './ui-store';

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function snapshotRuns(value: unknown): SnapshotRun[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (run): run is SnapshotRun =>
      run !== null &&
      typeof run === 'object' &&
      typeof (run as SnapshotRun).runId === 'string' &&
      typeof (run as SnapshotRun).agentId === 'string',
  );
}

/** Applies one bus event to the store; events of other kinds are ignored. */
export function applyFeedEvent(store: StoreApi<UiStore>, event: BusEvent, now: () => number = Date.now): void {
  const ui = store.getState();
  switch (event.type) {
    case 'presence.update': {
      const memberId = text(event.memberId);
      if (memberId !== null) ui.setPresence(memberId, text(event.status));
      return;
    }
    case 'typing': {
      const conversationId = text(event.conversationId);
      const memberId = text(event.memberId);
      if (conversationId !== null && memberId !== null) ui.touchTyping(conversationId, memberId);
      return;
    }
    case 'agent.run.started': {
      const runId = text(event.runId);
      const agentId = text(event.agentId);
      if (runId === null || agentId === null) return;
      const trigger = text(event.trigger);
      ui.beginRun(
        runId,
        agentId,
        trigger ? trigger : 'scheduled',
        text(event.agentName),
        text(event.agentHandle),
        text(event.conversationId),
      );
      return;
    }
    case 'agent.run.finished': {
      const runId = text(event.runId);
      if (runId === null) return;
      ui.endRun(runId);
      const errors = Array.isArray(event.errors) ? event.errors.filter((e): e is string => typeof e === 'string') : [];
      if (errors.length === 0) return;
      ui.addRunFailure({
        runId,
        agentId: text(event.agentId),
        agentName: text(event.agentName),
        agentHandle: text(event.agentHandle),
        conversationId: text(event.conversationId),
        errors,
        at: now(),
      });
      return;
    }
    case 'agent.runs.snapshot':
      ui.syncRuns(snapshotRuns(event.runs));
      return;
  }
}

let timersStarted = false;

/** Starts the page store's pruning timers once; they run for the page's lifetime. */
export function ensureUiStoreTimers(): void {
  if (timersStarted) return;
  timersStarted = true;
  startUiStoreTimers(uiStore);
}

/** Listens to the page's bus for as long as the calling component is mounted. */
export function useRealtimeFeed(): void {
  useEffect(() => {
    ensureUiStoreTimers();
    return bus.on((event) => applyFeedEvent(uiStore, event));
  }, []);
}
