// Every query key of the conversation caches comes from here (the session's "me" key lives with the
// session queries, the members key with the member directory); the options in conversation-queries.ts
// and messages-query.ts are built on them.

export const conversationsKey = ['conversations'] as const;

export function conversationKey(id: string): readonly ['conversation', string] {
  return ['conversation', id];
}

export function pinsKey(conversationId: string): readonly ['pins', string] {
  return ['pins', conversationId];
}

/** The prefix every message list's key starts with, for matching all of them at once. */
export const messagesKeys = { all: ['messages'] as const };

/** Whether a query key names a message list. */
export function isMessagesKey(key: readonly unknown[]): boolean {
  return key[0] === messagesKeys.all[0];
}

/**
 * One cached list: a conversation's main list (null) or the thread of one root message (its id). The main
 * list's place holds no text, so no message id can name it.
 */
export function messagesKey(conversationId: string, parentId?: string | null): readonly ['messages', string, string | null] {
  return [...messagesKeys.all, conversationId, parentId ?? null];
}

/** The parent of the list a messages key names (null for a main list). */
export function parentOfKey(key: readonly unknown[]): string | null {
  return typeof key[2] === 'string' ? key[2] : null;
}
