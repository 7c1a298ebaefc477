// Which side panes are open and how wide: the member details panel, the
// thread pane and the narrow-screen navigation drawer. The widths are kept in
// local storage; everything else lives for the page.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { pageStorage } from '../ui/page-storage';
import {
  DEFAULT_DETAILS_WIDTH,
  DEFAULT_THREAD_WIDTH,
  DETAILS_WIDTH_KEY,
  readPaneWidth,
  THREAD_WIDTH_KEY,
  writePaneWidth,
} from './pane-width';

export interface PaneState {
  detailsMemberId: string | null;
  threadConvId: string | null;
  threadRootId: string | null;
  detailsWidth: number;
  threadWidth: number;
  mobileDrawerOpen: boolean;
}

export interface PaneActions {
  openDetails(memberId: string): void;
  closeDetails(): void;
  openThread(conversationId: string, rootId: string): void;
  closeThread(): void;
  setDetailsWidth(px: number): void;
  setThreadWidth(px: number): void;
  openMobileDrawer(): void;
  closeMobileDrawer(): void;
  toggleMobileDrawer(): void;
  /** Closes everything; the two widths stay. */
  reset(): void;
}

export type PaneStore = PaneState & PaneActions;

function initialState(detailsWidth: number, threadWidth: number): PaneState {
  return { detailsMemberId: null, threadConvId: null, threadRootId: null, detailsWidth, threadWidth, mobileDrawerOpen: false };
}

export function createPaneStore(deps: { storage?: Storage | null } = {}): StoreApi<PaneStore> {
  const storage = deps.storage === undefined ? pageStorage() : deps.storage;
  return createStore<PaneStore>()((set, get) => ({
    ...initialState(
      readPaneWidth(storage, DETAILS_WIDTH_KEY, DEFAULT_DETAILS_WIDTH),
      readPaneWidth(storage, THREAD_WIDTH_KEY, DEFAULT_THREAD_WIDTH),
    ),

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

/** The page's pane store. Non-component code reads `paneStore.getState()` and calls its actions. */
export const paneStore = createPaneStore();

/** Selects part of the page's pane store; the component re-renders when the selected value changes. */
export function usePaneStore<T>(select: (state: PaneStore) => T): T {
  return useStore(paneStore, select);
}
