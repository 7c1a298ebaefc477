// Which end of a message list grew, for keeping the reader's place.

export interface ListBefore {
  /** The first message's id before the change. */
  firstId: string | null;
  /** Whether the list was following its newest message. */
  following: boolean;
}

/**
 * Whether a list that grew got older history above what it held (the reader's first message then stays
 * in place) rather than new messages at its foot. A first message that moved down means older pages
 * came in. A first message that is gone means the list was replaced by its newest messages (a refresh
 * after the realtime channel missed events): a list that was following goes on following, as new
 * messages are what came; one read further up keeps to where the history was.
 */
export function olderArrivedAbove(before: ListBefore, firstId: string | null, indexOf: (id: string) => number): boolean {
  if (firstId === before.firstId || before.firstId === null) return false;
  const moved = indexOf(before.firstId);
  if (moved > 0) return true;
  return moved < 0 && !before.following;
}
