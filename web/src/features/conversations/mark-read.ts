import type { QueryClient } from '@tanstack/react-query';
import type { ConversationList } from '../../../../protocol/src/api';
import { clearUnreadCounts } from './conversation-patches';
import { isMarkedUnread } from './marked-unread';
import { postRead } from './api/message-api';
import { conversationsKey } from './api/query-keys';

/**
 * Marks a conversation read on the server and clears its cached counters,
 * unless the user marked it unread. A failed request changes nothing.
 */
export async function markConversationRead(
  queryClient: QueryClient,
  conversationId: string,
  post: (conversationId: string) => Promise<unknown> = postRead,
): Promise<void> {
  if (isMarkedUnread(conversationId)) return;
  try {
    await post(conversationId);
  } catch {
    return;
  }
  queryClient.setQueryData<ConversationList>(conversationsKey, (list) => clearUnreadCounts(list, conversationId));
}
