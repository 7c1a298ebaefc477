import type { QueryClient } from '@tanstack/react-query';
import { conversationsQueryOptions } from '../conversations';
import type { ConversationInfo } from './deep-link-handler';

/** The handler's two views of the cached conversation list. */
export function conversationLookup(queryClient: QueryClient): {
  conversation: (id: string) => ConversationInfo | null;
  refreshConversations: () => Promise<unknown>;
} {
  return {
    conversation: (id) => {
      const list = queryClient.getQueryData(conversationsQueryOptions().queryKey);
      const found = list?.conversations?.find((c) => c.id === id);
      return found ? { kind: found.kind, memberIds: found.memberIds ?? [] } : null;
    },
    refreshConversations: () =>
      queryClient.fetchQuery({
        ...conversationsQueryOptions(),
        staleTime: 0,
        // One request: a link whose list cannot be fetched says "not found" now, not after the page's retries.
        retry: false,
      }),
  };
}
