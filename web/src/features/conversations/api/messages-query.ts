import { infiniteQueryOptions } from '@tanstack/react-query';
import type { MessagePage } from '../../../../../protocol/src/api';
import { withLateArrivals } from '../merge-message-page';
import { shareMessagePages } from '../message-sharing';
import { fetchMessagePage } from './message-api';
import { olderPageParam, type MessageCursor, type MessagePageParam } from '../message-pages';
import { messagesKey } from './query-keys';

/**
 * The paged query of one list: the newest page first, older pages before it.
 * Lists are kept current by live patches and merged refreshes, never by
 * refetching them whole.
 */
export function messagesQueryOptions(conversationId: string, parentId?: string | null, fetchPage = fetchMessagePage) {
  const key = messagesKey(conversationId, parentId);
  return infiniteQueryOptions<MessagePage, Error, { pages: MessagePage[]; pageParams: MessagePageParam[] }, ReturnType<typeof messagesKey>, MessagePageParam>({
    queryKey: key,
    queryFn: async ({ pageParam, signal, client }) => {
      const page = await fetchPage(conversationId, parentId, pageParam, signal);
      // Messages that arrived by event while the newest page was on its way were written into the cache
      // and would be replaced by this answer; they are kept when the page cannot hold them yet.
      return pageParam === null ? withLateArrivals(page, client.getQueryData(key)) : page;
    },
    initialPageParam: null,
    getNextPageParam: () => undefined,
    getPreviousPageParam: (oldest): MessageCursor | undefined => olderPageParam(oldest),
    staleTime: Infinity,
    refetchOnMount: false,
    refetchOnReconnect: false,
    refetchOnWindowFocus: false,
    structuralSharing: shareMessagePages,
  });
}
