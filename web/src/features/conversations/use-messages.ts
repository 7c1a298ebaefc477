import { useInfiniteQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import { retainMessageListListener } from './live-listeners';
import { messagesQueryOptions } from './api/messages-query';
import { refreshShownList } from './refresh-messages';

export interface UseMessagesOptions {
  /** Any value skips the refresh on mount (the thread pane passes the jump request that seeded the list). */
  skipRefreshRequest?: unknown;
}

/** One message list with paging, kept current by the realtime channel while mounted. */
export function useMessages(conversationId: string | null | undefined, parentId?: string | null, options: UseMessagesOptions = {}) {
  const queryClient = useQueryClient();
  const parent = parentId ?? null;
  const query = useInfiniteQuery({
    ...messagesQueryOptions(conversationId ?? '', parent),
    enabled: !!conversationId,
  });
  const skip = options.skipRefreshRequest;

  useEffect(() => {
    if (!conversationId || skip !== undefined) return;
    void refreshShownList(queryClient, conversationId, parent);
  }, [queryClient, conversationId, parent, skip]);

  useEffect(() => {
    if (!conversationId) return;
    bus.send({ type: 'subscribe', conversationId });
    return retainMessageListListener(queryClient, bus, conversationId, parent);
  }, [queryClient, conversationId, parent]);

  const data = query.data;
  const messages = useMemo<Message[]>(() => (data ? data.pages.flatMap((p) => p.messages) : []), [data]);
  return {
    ...query,
    messages,
    loadOlder: () => query.fetchPreviousPage(),
    hasOlder: query.hasPreviousPage,
    isLoadingOlder: query.isFetchingPreviousPage,
  };
}
