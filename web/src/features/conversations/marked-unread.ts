// The conversations the user marked unread while the page stays loaded. The
// set is replaced on every change, never mutated, so readers compare by identity.
import { useSyncExternalStore } from 'react';

let current: ReadonlySet<string> = new Set();
const subscribers = new Set<() => void>();

function replace(next: ReadonlySet<string>): void {
  current = next;
  for (const fn of [...subscribers]) fn();
}

export function markedUnread(): ReadonlySet<string> {
  return current;
}

export function isMarkedUnread(conversationId: string): boolean {
  return current.has(conversationId);
}

export function markUnread(conversationId: string): void {
  if (current.has(conversationId)) return;
  replace(new Set([...current, conversationId]));
}

export function unmarkUnread(conversationId: string): void {
  if (!current.has(conversationId)) return;
  const next = new Set(current);
  next.delete(conversationId);
  replace(next);
}

export function subscribeMarkedUnread(fn: () => void): () => void {
  subscribers.add(fn);
  return () => {
    subscribers.delete(fn);
  };
}

/** Empties the set; for tests. */
export function clearMarkedUnreadForTesting(): void {
  replace(new Set());
}

/** The current set, re-rendering the component on every change. */
export function useMarkedUnread(): ReadonlySet<string> {
  return useSyncExternalStore(subscribeMarkedUnread, markedUnread, markedUnread);
}
