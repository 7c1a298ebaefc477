// A refresh writes a list's newest page as the server had it when it answered. A live change to a message
// the list holds (an edit, a deletion, a reaction, a pin or unpin, a file taken off) that lands while that
// answer is on its way is already in the cache, and the older copy in the answer would undo it: the unpinned
// message pinned again, the deleted one back. The changes that land during a refresh are noted here and
// applied again over what it writes.
import type { QueryClient } from '@tanstack/react-query';
import type { MessageListEvent } from './message-patches';

const watchers = new WeakMap<QueryClient, Map<string, Set<MessageListEvent[]>>>();

/** Starts noting the changes to the list `id` (its key as text); `stop` ends it. */
export function watchChanges(queryClient: QueryClient, id: string): { changes: readonly MessageListEvent[]; stop: () => void } {
  let lists = watchers.get(queryClient);
  if (!lists) watchers.set(queryClient, (lists = new Map()));
  const changes: MessageListEvent[] = [];
  const set = lists.get(id) ?? new Set();
  set.add(changes);
  lists.set(id, set);
  return {
    changes,
    stop: () => {
      set.delete(changes);
      if (set.size === 0 && lists.get(id) === set) lists.delete(id);
    },
  };
}

/** Notes live events just written into the list `id`; new messages are left to the merge, which keeps them. */
export function noteChanges(queryClient: QueryClient, id: string, events: readonly MessageListEvent[]): void {
  const set = watchers.get(queryClient)?.get(id);
  if (!set) return;
  const changes = events.filter((event) => event.type !== 'message.new');
  if (changes.length === 0) return;
  for (const list of set) list.push(...changes);
}
