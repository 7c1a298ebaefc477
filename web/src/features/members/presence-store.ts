// Who is online and who is typing where: short-lived state fed by the
// realtime bus. Typing entries age out by themselves on a fixed timer (running
// while there are any), so a missed end of typing leaves no stale indicator behind.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { timersWhile } from '../../shared/timers/timers-while';

export const TYPING_TTL_MS = 4500;
export const TYPING_PRUNE_MS = 2000;

export interface PresenceState {
  /** The last presence status of each member ("online", "away", … or null). */
  presence: ReadonlyMap<string, string | null>;
  /** Per conversation, the time of each member's last typing event. */
  typing: ReadonlyMap<string, ReadonlyMap<string, number>>;
}

export interface PresenceActions {
  setPresence(memberId: string, status: string | null): void;
  touchTyping(conversationId: string, memberId: string): void;
  pruneTyping(): void;
  reset(): void;
}

export type PresenceStore = PresenceState & PresenceActions;

function initialState(): PresenceState {
  return { presence: new Map(), typing: new Map() };
}

export function createPresenceStore(deps: { now?: () => number } = {}): StoreApi<PresenceStore> {
  const now = deps.now ?? Date.now;
  return createStore<PresenceStore>()((set, get) => ({
    ...initialState(),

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

    reset() {
      set(initialState());
    },
  }));
}

/**
 * Runs the typing pruning on its fixed period while someone is typing somewhere, and not while nobody is.
 * Answers a stop function for tests only.
 */
export function startPresenceTimers(
  store: StoreApi<PresenceStore>,
  every: (fn: () => void, ms: number) => unknown = (fn, ms) => setInterval(fn, ms),
  cancel: (handle: unknown) => void = (h) => clearInterval(h as ReturnType<typeof setInterval>),
): () => void {
  const typing = (state: PresenceStore) => [...state.typing.values()].some((members) => members.size > 0);
  return timersWhile(store, typing, () => [every(() => store.getState().pruneTyping(), TYPING_PRUNE_MS)], cancel);
}

/** The page's presence store. Non-component code reads `presenceStore.getState()` and calls its actions. */
export const presenceStore = createPresenceStore();

/** Selects part of the page's presence store; the component re-renders when the selected value changes. */
export function usePresenceStore<T>(select: (state: PresenceStore) => T): T {
  return useStore(presenceStore, select);
}
