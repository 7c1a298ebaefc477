// The per-workspace "checklist hidden" flag in local storage, shared by every reader on the page.
import { useCallback, useSyncExternalStore } from 'react';
import { pageStorage } from '../../shared/ui/page-storage';

const PREFIX = 'tw.onboarding.dismissed.';
const listeners = new Set<() => void>();

export function dismissedKey(workspaceId: string | null | undefined): string {
  return PREFIX + (workspaceId ? workspaceId : 'ws');
}

function read(workspaceId: string | null | undefined): boolean {
  try {
    return pageStorage()?.getItem(dismissedKey(workspaceId)) === '1';
  } catch {
    return false;
  }
}

export function setDismissed(workspaceId: string | null | undefined, hidden: boolean): void {
  try {
    const storage = pageStorage();
    if (hidden) storage?.setItem(dismissedKey(workspaceId), '1');
    else storage?.removeItem(dismissedKey(workspaceId));
  } catch {
    // A storage that refuses writes leaves the flag as it was; the card simply stays.
  }
  for (const changed of listeners) changed();
}

function subscribe(changed: () => void): () => void {
  listeners.add(changed);
  // Another window of the same profile hiding or restoring the checklist.
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key.startsWith(PREFIX)) changed();
  };
  window.addEventListener('storage', onStorage);
  return () => {
    listeners.delete(changed);
    window.removeEventListener('storage', onStorage);
  };
}

export function useDismissedFlag(workspaceId: string | null | undefined): boolean {
  const get = useCallback(() => read(workspaceId), [workspaceId]);
  return useSyncExternalStore(subscribe, get, get);
}
