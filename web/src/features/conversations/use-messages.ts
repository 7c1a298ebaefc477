import { useInfiniteQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect, useMemo } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import { retainMessageListListener } from './live-listeners';
import { messagesQueryOptions } from './api/messages-query';
import { refreshShownList } from './refresh-messages';
import { nextFrame } from './live-batch';
import { flattenKeepingPages } from './message-pages';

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
    return retainMessageListListener(queryClient, bus, conversationId, parent, nextFrame);
  }, [queryClient, conversationId, parent]);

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
 * Starts loading the newest messages of the conversation a page address opens ("/c/{id}"), so the
 * request runs beside the page's own start (its scripts, language and sign-in check) instead of after
 * it. The screen's query takes the answer over; a failure (signed out) leaves it to load as usual.
 */
export function prefetchConversationAt(queryClient: QueryClient, path: string): void {
  const match = /^\/c\/([^/?#]+)$/.exec(path);
  if (!match) return;
  let id: string;
  try {
    id = decodeURIComponent(match[1]!);
  } catch {
    return;
  }
  void queryClient.prefetchInfiniteQuery(messagesQueryOptions(id, null));
}
