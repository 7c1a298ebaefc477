// Every query key of the conversation caches comes from here.

export const conversationsKey = ['conversations'] as const;
export const membersKey = ['members'] as const;
export const meKey = ['me'] as const;

export function conversationKey(id: string): readonly ['conversation', string] {
  return ['conversation', id];
}

export function pinsKey(conversationId: string): readonly ['pins', string] {
  return ['pins', conversationId];
}

/**
 * One cached list: a conversation's main list (null) or the thread of one root message (its id). The main
 * list's place holds no text, so no message id can name it.
 */
export function messagesKey(conversationId: string, parentId?: string | null): readonly ['messages', string, string | null] {
  return ['messages', conversationId, parentId ?? null];
}

/** The parent of the list a messages key names (null for a main list). */
export function parentOfKey(key: readonly unknown[]): string | null {
  return typeof key[2] === 'string' ? key[2] : null;
}
