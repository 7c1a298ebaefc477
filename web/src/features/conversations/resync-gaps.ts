// Lists that may have a hole since the realtime channel lost events.
//
// After a resync a cached list ends where the page stopped hearing, and the
// next live message is newer than everything the page missed. Appending it
// would show it straight after the older messages, as if nothing had been
// said in between. So from the resync until a newest-page refresh of that list
// has landed, the list's new messages are kept aside here instead of in the
// cache: the screen goes on showing the list as it stood (its edits, deletions
// and reactions still apply), and the messages kept aside go in with the
// refresh, which fills the hole or drops the history before it. Keeping them
// aside leaves the cache's shape, the merge and paging as they are, and the
// list is never cut back to its newest messages while the server is still
// struggling; the cost is that new messages wait for the refresh.
import type { QueryClient } from '@tanstack/react-query';
import type { Message } from '../../../../protocol/src/api';
import { appendMessage, applyMessageListEvent, removeMessage, type MessageListEvent } from './message-patches';
import { settleCopy } from './settled-copies';
import { flattenPages, hasMessage, type MessagePages } from './message-pages';

export interface ResyncGap {
  /** Which resync opened (or last renewed) the gap; a refresh started before it cannot close it. */
  generation: number;
  /** Messages of the list that arrived since, with the live changes made to them. */
  held: MessagePages | undefined;
  /** Optimistic copies whose sends were confirmed meanwhile: they give way when the held messages go in. */
  confirmed: Set<string>;
}

const gaps = new WeakMap<QueryClient, Map<string, ResyncGap>>();
const generations = new WeakMap<QueryClient, number>();

function gapMap(queryClient: QueryClient): Map<string, ResyncGap> {
  let map = gaps.get(queryClient);
  if (!map) gaps.set(queryClient, (map = new Map()));
  return map;
}

/** A new resync: the number every gap it opens carries. */
export function nextGapGeneration(queryClient: QueryClient): number {
  const next = (generations.get(queryClient) ?? 0) + 1;
  generations.set(queryClient, next);
  return next;
}

/** Opens the gap of a list, or renews it for a newer resync; what was kept aside stays. */
export function openGap(queryClient: QueryClient, id: string, generation: number): void {
  const map = gapMap(queryClient);
  const gap = map.get(id);
  if (gap) gap.generation = generation;
  else map.set(id, { generation, held: undefined, confirmed: new Set() });
}

export function gapOf(queryClient: QueryClient, id: string): ResyncGap | undefined {
  return gaps.get(queryClient)?.get(id);
}

export function dropGap(queryClient: QueryClient, id: string): void {
  gaps.get(queryClient)?.delete(id);
}

/** Forgets every gap of this cache (sign-out). */
export function dropAllGaps(queryClient: QueryClient): void {
  gaps.get(queryClient)?.clear();
}

/**
 * Applies a live event to a list with an open gap. Answers true when the event
 * was only kept aside (a new message of this list); false when the cache must
 * take it as well (a change to a message, a reply counted on its root).
 */
export function holdEvent(gap: ResyncGap, listParentId: string | null, event: MessageListEvent): boolean {
  gap.held = applyMessageListEvent(gap.held, listParentId, event);
  return event.type === 'message.new' && (event.message.parentId ?? null) === listParentId;
}

/** Keeps a confirmed send aside; its optimistic copy stays in the list until the held messages go in. */
export function holdConfirmed(gap: ResyncGap, copyId: string, message: Message): void {
  gap.held = appendMessage(gap.held, message);
  gap.confirmed.add(copyId);
}

/** The cached list with the held messages put in their places, each once, and the confirmed copies gone. */
export function withHeld(cached: MessagePages | undefined, gap: ResyncGap): MessagePages | undefined {
  let data = cached;
  for (const copyId of gap.confirmed) {
    settleCopy(copyId);
    data = removeMessage(data, copyId);
  }
  for (const message of flattenPages(gap.held)) {
    if (!hasMessage(data, message.id)) data = appendMessage(data, message);
  }
  return data;
}
