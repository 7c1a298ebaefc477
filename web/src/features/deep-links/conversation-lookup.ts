import type { QueryClient } from '@tanstack/react-query';
import type { ConversationList } from '../../../../protocol/src/api';
import { api } from '../../shared/api/api-client';
import type { ConversationInfo } from './deep-link-handler';

export const CONVERSATIONS_KEY = ['conversations'] as const;

/** The handler's two views of the cached conversation list (query key ["conversations"]). */
export function conversationLookup(queryClient: QueryClient): {
  conversation: (id: string) => ConversationInfo | null;
  refreshConversations: () => Promise<unknown>;
} {
  return {
    conversation: (id) => {
      const list = queryClient.getQueryData<ConversationList>(CONVERSATIONS_KEY);
      const found = list?.conversations?.find((c) => c.id === id);
      return found ? { kind: found.kind, memberIds: found.memberIds ?? [] } : null;
    },
    refreshConversations: () =>
      queryClient.fetchQuery({
        queryKey: CONVERSATIONS_KEY,
        queryFn: () => api.get<ConversationList>('/conversations'),
        staleTime: 0,
        // One request: a link whose list cannot be fetched says "not found" now, not after the page's retries.
        retry: false,
      }),
  };
}
