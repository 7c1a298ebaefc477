// Which agent runs are in progress and which recently failed, fed by the
// realtime bus. Runs and failures age out by themselves on fixed timers (running
// while there are any), so a lost end of a run leaves no stale indicator behind.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { timersWhile } from '../../shared/timers/timers-while';

export const RUN_MAX_AGE_MS = 210000;
export const RUN_PRUNE_MS = 15000;
export const FAILURE_TTL_MS = 12000;
export const FAILURE_PRUNE_MS = 2000;
/** A run the server's snapshot no longer lists is kept this long after its start. */
export const SNAPSHOT_GRACE_MS = 15000;
export const MAX_FAILURES = 10;

export interface AgentRun {
  agentId: string;
  agentName: string | null;
  agentHandle: string | null;
  trigger: string;
  /** Milliseconds since the epoch; 0 for a run whose start is unknown. */
  startedAt: number;
  /** The conversation the run works in, when the server named one. */
  conversationId: string | null;
}

export interface RunFailure {
  runId: string;
  agentId: string | null;
  agentName: string | null;
  agentHandle: string | null;
  conversationId: string | null;
  errors: string[];
  at: number;
}

/** A run as the server's snapshot lists it; `startedAt` is a date text. */
export interface SnapshotRun {
  runId: string;
  agentId: string;
  agentName?: string | null;
  agentHandle?: string | null;
  trigger: string;
  startedAt?: string | null;
  conversationId?: string | null;
}

export interface AgentRunsState {
  agentRuns: ReadonlyMap<string, AgentRun>;
  recentFailures: readonly RunFailure[];
}

export interface AgentRunsActions {
  beginRun(
    runId: string,
    agentId: string,
    trigger: string,
    agentName?: string | null,
    agentHandle?: string | null,
    conversationId?: string | null,
  ): void;
  endRun(runId: string): void;
  addRunFailure(failure: RunFailure): void;
  pruneRunFailures(): void;
  syncRuns(runs: readonly SnapshotRun[]): void;
  pruneStaleRuns(): void;
  reset(): void;
}

export type AgentRunsStore = AgentRunsState & AgentRunsActions;

function initialState(): AgentRunsState {
  return { agentRuns: new Map(), recentFailures: [] };
}

function parseTime(text: string | null | undefined): number | null {
  if (typeof text !== 'string' || text === '') return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

export function createAgentRunsStore(deps: { now?: () => number } = {}): StoreApi<AgentRunsStore> {
  const now = deps.now ?? Date.now;
  return createStore<AgentRunsStore>()((set, get) => ({
    ...initialState(),

    beginRun(runId, agentId, trigger, agentName = null, agentHandle = null, conversationId = null) {
      const before = get().agentRuns.get(runId);
      const agentRuns = new Map(get().agentRuns);
      agentRuns.set(runId, {
        agentId,
        trigger,
        agentName: agentName ?? before?.agentName ?? null,
        agentHandle: agentHandle ?? before?.agentHandle ?? null,
        startedAt: before ? before.startedAt : now(),
        conversationId: conversationId ?? before?.conversationId ?? null,
      });
      set({ agentRuns });
    },

    endRun(runId) {
      if (!get().agentRuns.has(runId)) return;
      const agentRuns = new Map(get().agentRuns);
      agentRuns.delete(runId);
      set({ agentRuns });
    },

    addRunFailure(failure) {
      const rest = get().recentFailures.filter((f) => f.runId !== failure.runId);
      set({ recentFailures: [...rest, failure].slice(-MAX_FAILURES) });
    },

    pruneRunFailures() {
      const at = now();
      const before = get().recentFailures;
      const kept = before.filter((f) => at - f.at < FAILURE_TTL_MS);
      if (kept.length !== before.length) set({ recentFailures: kept });
    },

    syncRuns(runs) {
      const at = now();
      const before = get().agentRuns;
      const agentRuns = new Map(before);
      const listed = new Set<string>();
      for (const run of runs) {
        const known = before.get(run.runId);
        listed.add(run.runId);
        agentRuns.set(run.runId, {
          agentId: run.agentId,
          trigger: run.trigger,
          agentName: run.agentName ?? known?.agentName ?? null,
          agentHandle: run.agentHandle ?? known?.agentHandle ?? null,
          startedAt: parseTime(run.startedAt) ?? known?.startedAt ?? at,
          conversationId: run.conversationId ?? known?.conversationId ?? null,
        });
      }
      for (const [runId, run] of before) {
        if (listed.has(runId)) continue;
        if (run.startedAt !== 0 && at - run.startedAt > SNAPSHOT_GRACE_MS) agentRuns.delete(runId);
      }
      set({ agentRuns });
    },

    pruneStaleRuns() {
      const at = now();
      const agentRuns = new Map(get().agentRuns);
      for (const [runId, run] of agentRuns) if (at - run.startedAt > RUN_MAX_AGE_MS) agentRuns.delete(runId);
      if (agentRuns.size !== get().agentRuns.size) set({ agentRuns });
    },

    reset() {
      set(initialState());
    },
  }));
}

/**
 * Runs the store's pruning on its fixed periods: of runs while there are runs, of failures while there are
 * failures. Answers a stop function for tests only.
 */
export function startAgentRunsTimers(
  store: StoreApi<AgentRunsStore>,
  every: (fn: () => void, ms: number) => unknown = (fn, ms) => setInterval(fn, ms),
  cancel: (handle: unknown) => void = (h) => clearInterval(h as ReturnType<typeof setInterval>),
): () => void {
  const stops = [
    timersWhile(store, (s) => s.agentRuns.size > 0, () => [every(() => store.getState().pruneStaleRuns(), RUN_PRUNE_MS)], cancel),
    timersWhile(store, (s) => s.recentFailures.length > 0, () => [every(() => store.getState().pruneRunFailures(), FAILURE_PRUNE_MS)], cancel),
  ];
  return () => stops.forEach((stop) => stop());
}

/** Runs shown in a conversation: those of that conversation and those that name none. */
export function runsInConversation(
  runs: ReadonlyMap<string, AgentRun>,
  conversationId: string | null,
): [string, AgentRun][] {
  return [...runs].filter(([, run]) => run.conversationId === null || run.conversationId === conversationId);
}

/** Failures shown in a conversation: those of that conversation and those of none. */
export function failuresInConversation(failures: readonly RunFailure[], conversationId: string | null): RunFailure[] {
  return failures.filter((f) => f.conversationId === null || f.conversationId === conversationId);
}

/** The page's agent-runs store. Non-component code reads `agentRunsStore.getState()` and calls its actions. */
export const agentRunsStore = createAgentRunsStore();

/** Selects part of the page's agent-runs store; the component re-renders when the selected value changes. */
export function useAgentRunsStore<T>(select: (state: AgentRunsStore) => T): T {
  return useStore(agentRunsStore, select);
}
