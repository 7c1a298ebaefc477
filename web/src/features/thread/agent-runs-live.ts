// The realtime events the agent-runs store follows: a run's start and finish, and the server's snapshot.
import type { StoreApi } from 'zustand/vanilla';
import type { BusEvent } from '../../shared/realtime/bus-event';
import type { AgentRunsStore, SnapshotRun } from './agent-runs-store';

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

/** Applies one bus event to the store; events of other kinds, or without the ids they need, are ignored. */
export function applyAgentRunEvent(store: StoreApi<AgentRunsStore>, event: BusEvent, now: () => number = Date.now): void {
  const runs = store.getState();
  switch (event.type) {
    case 'agent.run.started': {
      const runId = text(event.runId);
      const agentId = text(event.agentId);
      if (runId === null || agentId === null) return;
      const trigger = text(event.trigger);
      runs.beginRun(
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
      runs.endRun(runId);
      const errors = Array.isArray(event.errors) ? event.errors.filter((e): e is string => typeof e === 'string') : [];
      if (errors.length === 0) return;
      runs.addRunFailure({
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
      runs.syncRuns(snapshotRuns(event.runs));
      return;
  }
}
