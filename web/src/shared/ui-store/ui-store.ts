// The page-wide store of short-lived state that belongs to no single screen:
// presence, typing, agent runs and their failures, the member directory, and
// which side panes are open and how wide.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AgentMember, Attachment, HumanMember } from '../../../../protocol/src/api';
import {
  DEFAULT_DETAILS_WIDTH,
  DEFAULT_THREAD_WIDTH,
  DETAILS_WIDTH_KEY,
  pageStorage,
  readPaneWidth,
  THREAD_WIDTH_KEY,
  writePaneWidth,
} from './pane-width';

export const TYPING_TTL_MS = 4500;
export const TYPING_PRUNE_MS = 2000;
export const RUN_MAX_AGE_MS = 210000;
export const RUN_PRUNE_MS = 15000;
export const FAILURE_TTL_MS = 12000;
export const FAILURE_PRUNE_MS = 2000;
/** A run the server's snapshot no longer lists is kept this long after its start. */
export const SNAPSHOT_GRACE_MS = 15000;
export const MAX_FAILURES = 10;

export type MemberEntry = HumanMember | AgentMember;
export type ViewerFile = Attachment;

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

export interface UiState {
  presence: ReadonlyMap<string, string | null>;
  typing: ReadonlyMap<string, ReadonlyMap<string, number>>;
  agentRuns: ReadonlyMap<string, AgentRun>;
  recentFailures: readonly RunFailure[];
  directory: ReadonlyMap<string, MemberEntry>;
  detailsMemberId: string | null;
  threadConvId: string | null;
  threadRootId: string | null;
  detailsWidth: number;
  threadWidth: number;
  viewerFile: ViewerFile | null;
  viewerSiblings: readonly ViewerFile[] | null;
  mobileDrawerOpen: boolean;
}

export interface UiActions {
  setPresence(memberId: string, status: string | null): void;
  touchTyping(conversationId: string, memberId: string): void;
  pruneTyping(): void;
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
  setDirectory(entries: readonly MemberEntry[]): void;
  openDetails(memberId: string): void;
  closeDetails(): void;
  openThread(conversationId: string, rootId: string): void;
  closeThread(): void;
  setDetailsWidth(px: number): void;
  setThreadWidth(px: number): void;
  openViewer(file: ViewerFile, siblings?: readonly ViewerFile[] | null): void;
  closeViewer(): void;
  openMobileDrawer(): void;
  closeMobileDrawer(): void;
  toggleMobileDrawer(): void;
  reset(): void;
}

export type UiStore = UiState & UiActions;

export interface UiStoreDeps {
  now?: () => number;
  storage?: Storage | null;
}

function initialState(detailsWidth: number, threadWidth: number): UiState {
  return {
    presence: new Map(),
    typing: new Map(),
    agentRuns: new Map(),
    recentFailures: [],
    directory: new Map(),
    detailsMemberId: null,
    threadConvId: null,
    threadRootId: null,
    detailsWidth,
    threadWidth,
    viewerFile: null,
    viewerSiblings: null,
    mobileDrawerOpen: false,
  };
}

function parseTime(text: string | null | undefined): number | null {
  if (typeof text !== 'string' || text === '') return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

export function createUiStore(deps: UiStoreDeps = {}): StoreApi<UiStore> {
  const now = deps.now ?? Date.now;
  const storage = deps.storage === undefined ? pageStorage() : deps.storage;

  return createStore<UiStore>()((set, get) => ({
    ...initialState(
      readPaneWidth(storage, DETAILS_WIDTH_KEY, DEFAULT_DETAILS_WIDTH),
      readPaneWidth(storage, THREAD_WIDTH_KEY, DEFAULT_THREAD_WIDTH),
    ),

    setPresence(memberId, status) {
      const presence = new Map(get().presence);
      presence.set(memberId, status);
      set({ presence });
    },

    touchTyping(conversationId, memberId) {
      const typing = new Map(get().typing);
      const members = new Map(typing.get(conversationId) ?? []);
      members.set(memberId, now());
      typing.set(conversationId, members);
      set({ typing });
    },

    pruneTyping() {
      const at = now();
      let dropped = false;
      const typing = new Map<string, ReadonlyMap<string, number>>();
      for (const [conversationId, members] of get().typing) {
        const kept = new Map<string, number>();
        for (const [memberId, ms] of members) {
          if (at - ms < TYPING_TTL_MS) kept.set(memberId, ms);
          else dropped = true;
        }
        typing.set(conversationId, kept.size === members.size ? members : kept);
      }
      if (dropped) set({ typing });
    },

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

    setDirectory(entries) {
      const directory = new Map<string, MemberEntry>();
      for (const entry of entries) directory.set(entry.memberId, entry);
      set({ directory });
    },

    openDetails(memberId) {
      set({ detailsMemberId: memberId, threadConvId: null, threadRootId: null });
    },
    closeDetails() {
      set({ detailsMemberId: null });
    },
    openThread(conversationId, rootId) {
      set({ threadConvId: conversationId, threadRootId: rootId, detailsMemberId: null });
    },
    closeThread() {
      set({ threadConvId: null, threadRootId: null });
    },

    setDetailsWidth(px) {
      if (Number.isFinite(px)) set({ detailsWidth: writePaneWidth(storage, DETAILS_WIDTH_KEY, px) });
    },
    setThreadWidth(px) {
      if (Number.isFinite(px)) set({ threadWidth: writePaneWidth(storage, THREAD_WIDTH_KEY, px) });
    },

    openViewer(file, siblings = null) {
      set({ viewerFile: file, viewerSiblings: siblings ?? null });
    },
    closeViewer() {
      set({ viewerFile: null, viewerSiblings: null });
    },

    openMobileDrawer() {
      set({ mobileDrawerOpen: true });
    },
    closeMobileDrawer() {
      set({ mobileDrawerOpen: false });
    },
    toggleMobileDrawer() {
      set({ mobileDrawerOpen: !get().mobileDrawerOpen });
    },

    reset() {
      set(initialState(get().detailsWidth, get().threadWidth));
    },
  }));
}

/**
 * Runs the store's pruning on its fixed timers; they never stop. Answers a
 * stop function for tests only.
 */
export function startUiStoreTimers(
  store: StoreApi<UiStore>,
  every: (fn: () => void, ms: number) => unknown = (fn, ms) => setInterval(fn, ms),
  cancel: (handle: unknown) => void = (h) => clearInterval(h as ReturnType<typeof setInterval>),
): () => void {
  const handles = [
    every(() => store.getState().pruneTyping(), TYPING_PRUNE_MS),
    every(() => store.getState().pruneStaleRuns(), RUN_PRUNE_MS),
    every(() => store.getState().pruneRunFailures(), FAILURE_PRUNE_MS),
  ];
  return () => handles.forEach(cancel);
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
