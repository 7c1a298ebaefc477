import { useStore } from 'zustand';
import { createUiStore, type UiStore } from './ui-store';

/** The page's single UI store. Non-component code reads `uiStore.getState()` and calls its actions. */
export const uiStore = createUiStore();

/** Selects part of the page's UI store; the component re-renders when the selected value changes. */
export function useUiStore<T>(select: (state: UiStore) => T): T {
  return useStore(uiStore, select);
}
