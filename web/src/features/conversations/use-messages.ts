import { useInfiniteQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import { retainMessageListListener } from './live-listeners';
import { messagesQueryOptions } from './api/messages-query';
import { refreshShownList } from './refresh-messages';
import { liveFrame } from './live-batch';
import { flattenKeepingPages, type MessagePages } from './message-pages';

export interface UseMessagesOptions {
  /** Any value skips the refresh on mount (the thread pane passes the jump request that seeded the list). */
  skipRefreshRequest?: unknown;
}

/** Keeps one cached message list current while mounted: its refresh on mount, the subscription and the live events. */
function useLiveList(queryClient: QueryClient, conversationId: string | null | undefined, parent: string | null, skip: unknown): void {
  useEffect(() => {
    if (!conversationId || skip !== undefined) return;
    void refreshShownList(queryClient, conversationId, parent);
  }, [queryClient, conversationId, parent, skip]);

  useEffect(() => {
    if (!conversationId) return;
    bus.send({ type: 'subscribe', conversationId });
    return retainMessageListListener(queryClient, bus, conversationId, parent, liveFrame);
  }, [queryClient, conversationId, parent]);
}

/** One message list with paging, kept current by the realtime channel while mounted. */
export function useMessages(conversationId: string | null | undefined, parentId?: string | null, options: UseMessagesOptions = {}) {
  const queryClient = useQueryClient();
  const parent = parentId ?? null;
  const query = useInfiniteQuery({
    ...messagesQueryOptions(conversationId ?? '', parent),
    enabled: !!conversationId,
  });
  useLiveList(queryClient, conversationId, parent, options.skipRefreshRequest);

  const data = query.data;
  // The list's screen finds the pages again (`pagesOfList`) and rebuilds only the rows of pages that changed.
  const messages = useMemo(() => flattenKeepingPages(data) as Message[], [data]);
  return {
    ...query,
    messages,
    loadOlder: () => query.fetchPreviousPage(),
    hasOlder: query.hasPreviousPage,
    isLoadingOlder: query.isFetchingPreviousPage,
  };
}

/**
 * What `pick` (a stable callback) makes of one conversation's main list, kept current like `useMessages`;
 * undefined until the list is in. The caller draws again when the answer changes, not with every message
 * of a busy conversation.
 */
export function useMessagesAnswer<T>(conversationId: string | null | undefined, pick: (messages: readonly Message[]) => T): T | undefined {
  const queryClient = useQueryClient();
  const select = useCallback((data: MessagePages) => pick(flattenKeepingPages(data)), [pick]);
  const answer = useInfiniteQuery({
    ...messagesQueryOptions(conversationId ?? '', null),
    enabled: !!conversationId,
    select,
  }).data;
  useLiveList(queryClient, conversationId, null, undefined);
  return answer;
}
