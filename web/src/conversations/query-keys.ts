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

/** One cached list: a conversation's main list ("root") or the thread of one root message. */
export function messagesKey(conversationId: string, parentId?: string | null): readonly ['messages', string, string] {
  return ['messages', conversationId, parentId ?? 'root'];
}

/** The parent of the list a messages key names (null for a main list). */
export function parentOfKey(key: readonly unknown[]): string | null {
  return key[2] === 'root' || typeof key[2] !== 'string' ? null : key[2];
}
