// Live patches of the cached conversation list, as pure functions.
import type { Conversation, ConversationList, Message } from '../../../../protocol/src/api';

function patchConversation(
  list: ConversationList | undefined,
  id: string,
  patch: (c: Conversation) => Conversation | undefined,
): ConversationList | undefined {
  if (!list || !Array.isArray(list.conversations)) return list;
  let changed = false;
  const conversations = list.conversations.map((c) => {
    if (c.id !== id) return c;
    const next = patch(c);
    if (!next || next === c) return c;
    changed = true;
    return next;
  });
  return changed ? { ...list, conversations } : list;
}

/**
 * A new message raises its conversation's unread counters, unless it is a
 * thread reply, the conversation is muted, or the signed-in member wrote it.
 */
export function countNewMessage(
  list: ConversationList | undefined,
  conversationId: string,
  message: Pick<Message, 'parentId' | 'memberId' | 'mentions'>,
  meMemberId: string | null,
  nowIso: string,
): ConversationList | undefined {
  if (message.parentId) return list;
  if (meMemberId !== null && message.memberId === meMemberId) return list;
  return patchConversation(list, conversationId, (c) => {
    if (c.muted) return undefined;
    const mentioned = meMemberId !== null && Array.isArray(message.mentions) && message.mentions.includes(meMemberId);
    return {
      ...c,
      unreadCount: (c.unreadCount ?? 0) + 1,
      unreadMentions: (c.unreadMentions ?? 0) + (mentioned ? 1 : 0),
      lastMessageAt: nowIso,
    };
  });
}

/**
 * The conversation has been read: both counters become 0, and the read time
 * moves to the one reported (never back), so a later opening in this page
 * places the "New messages" divider after what was read.
 */
export function clearUnreadCounts(
  list: ConversationList | undefined,
  conversationId: string,
  lastReadAt?: string | null,
): ConversationList | undefined {
  const readMs = typeof lastReadAt === 'string' ? Date.parse(lastReadAt) : NaN;
  return patchConversation(list, conversationId, (c) => {
    const beforeMs = typeof c.lastReadAt === 'string' ? Date.parse(c.lastReadAt) : NaN;
    const moveRead = Number.isFinite(readMs) && !(Number.isFinite(beforeMs) && beforeMs >= readMs);
    if (c.unreadCount === 0 && c.unreadMentions === 0 && !moveRead) return undefined;
    const next = { ...c, unreadCount: 0, unreadMentions: 0 };
    if (moveRead) next.lastReadAt = lastReadAt as string;
    return next;
  });
}
