import { infiniteQueryOptions } from '@tanstack/react-query';
import type { MessagePage } from '../../../protocol/src/api';
import { fetchMessagePage } from './message-api';
import { olderPageParam, type MessageCursor, type MessagePageParam } from './message-pages';
import { messagesKey } from './query-keys';

/**
 * The paged query of one list: the newest page first, older pages before it.
 * Lists are kept current by live patches and merged refreshes, never by
 * refetching them whole.
 */
export function messagesQuery(conversationId: string, parentId?: string | null) {
  return infiniteQueryOptions<MessagePage, Error, { pages: MessagePage[]; pageParams: MessagePageParam[] }, ReturnType<typeof messagesKey>, MessagePageParam>({
    queryKey: messagesKey(conversationId, parentId),
    queryFn: ({ pageParam, signal }) => fetchMessagePage(conversationId, parentId, pageParam, signal),
    initialPageParam: null,
    getNextPageParam: () => undefined,
    getPreviousPageParam: (oldest): MessageCursor | undefined => olderPageParam(oldest),
    staleTime: Infinity,
    refetchOnMount: false,
    refetchOnReconnect: false,
    refetchOnWindowFocus: false,
  });
}
