// Where the "New messages" divider goes: after the last message the member had read.
import type { Conversation, Message } from '../../../../protocol/src/api';

/** The id of the last message, in list order, not later than `lastReadAt`; null without a valid time. */
export function readUpToId(messages: readonly Message[], lastReadAt: string | null | undefined): string | null {
  if (typeof lastReadAt !== 'string') return null;
  const readAt = Date.parse(lastReadAt);
  if (!Number.isFinite(readAt)) return null;
  let id: string | null = null;
  for (const m of messages) {
    const ts = Date.parse(m.ts);
    if (Number.isFinite(ts) && ts <= readAt) id = m.id;
  }
  return id;
}

export interface ReadPosition {
  conversationId: string | null;
  /** Whether the position of this conversation has been fixed. */
  settled: boolean;
  readUpToId: string | null;
}

export const NO_READ_POSITION: ReadPosition = { conversationId: null, settled: false, readUpToId: null };

/**
 * The read position of the open conversation. It is fixed once per opening,
 * as soon as both the conversation and its first page are present (a first
 * visit loads them after opening), and is not moved by later messages.
 */
export function nextReadPosition(
  previous: ReadPosition,
  conversationId: string | null,
  conversation: Pick<Conversation, 'lastReadAt'> | undefined,
  messages: readonly Message[] | undefined,
): ReadPosition {
  const same = previous.conversationId === conversationId;
  if (same && previous.settled) return previous;
  if (!conversation || !messages) return same ? previous : { conversationId, settled: false, readUpToId: null };
  return { conversationId, settled: true, readUpToId: readUpToId(messages, conversation.lastReadAt) };
}

/** Moves the position when the list reports a new one (own message sent, jump to the latest). */
export function moveReadPosition(previous: ReadPosition, id: string | null): ReadPosition {
  return previous.readUpToId === id ? previous : { ...previous, settled: true, readUpToId: id };
}
