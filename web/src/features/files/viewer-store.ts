// The file open in the viewer and the files it can step through.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Attachment } from '../../../../protocol/src/api';

export type ViewerFile = Attachment;

export interface ViewerState {
  viewerFile: ViewerFile | null;
  viewerSiblings: readonly ViewerFile[] | null;
}

export interface ViewerActions {
  openViewer(file: ViewerFile, siblings?: readonly ViewerFile[] | null): void;
  closeViewer(): void;
  reset(): void;
}

export type ViewerStore = ViewerState & ViewerActions;

export function createViewerStore(): StoreApi<ViewerStore> {
  return createStore<ViewerStore>()((set) => ({
    viewerFile: null,
    viewerSiblings: null,
    openViewer(file, siblings = null) {
      set({ viewerFile: file, viewerSiblings: siblings ?? null });
    },
    closeViewer() {
      set({ viewerFile: null, viewerSiblings: null });
    },
    reset() {
      set({ viewerFile: null, viewerSiblings: null });
    },
  }));
}

/** The page's viewer store. Non-component code reads `viewerStore.getState()` and calls its actions. */
export const viewerStore = createViewerStore();

/** Selects part of the page's viewer store; the component re-renders when the selected value changes. */
export function useViewerStore<T>(select: (state: ViewerStore) => T): T {
  return useStore(viewerStore, select);
}
