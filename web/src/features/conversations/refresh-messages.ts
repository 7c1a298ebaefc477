// Bringing cached message lists up to date with one newest-page request each.
import type { QueryClient } from '@tanstack/react-query';
import type { MessagePage } from '../../../../protocol/src/api';
import { mergeMessagePage } from './merge-message-page';
import { fetchMessagePage } from './api/message-api';
import { flattenPages, hasPages, type MessagePages } from './message-pages';
import { isMessagesKey, messagesKey, messagesKeys, parentOfKey } from './api/query-keys';

export type FetchNewestPage = (conversationId: string, parentId: string | null) => Promise<MessagePage>;

const defaultFetch: FetchNewestPage = (conversationId, parentId) => fetchMessagePage(conversationId, parentId, null);

/** Refreshes in flight, per query cache and key (the key's JSON text). */
const inFlight = new WeakMap<QueryClient, Map<string, Promise<void>>>();

function flights(queryClient: QueryClient): Map<string, Promise<void>> {
  let map = inFlight.get(queryClient);
  if (!map) inFlight.set(queryClient, (map = new Map()));
  return map;
}

/** The refresh in flight for a list, if any. */
export function refreshInFlight(queryClient: QueryClient, conversationId: string, parentId?: string | null): Promise<void> | undefined {
  return flights(queryClient).get(JSON.stringify(messagesKey(conversationId, parentId)));
}

/**
 * Fetches the newest page of a cached list and merges it in. A list that is
 * not cached is left to its query's own first fetch. Concurrent calls for one
 * list share one request; failures leave the list as it was.
 */
export function refreshMessages(
  queryClient: QueryClient,
  conversationId: string,
  parentId?: string | null,
  fetchNewest: FetchNewestPage = defaultFetch,
): Promise<void> {
  const key = messagesKey(conversationId, parentId);
  const id = JSON.stringify(key);
  const map = flights(queryClient);
  const running = map.get(id);
  if (running) return running;
  if (!hasPages(queryClient.getQueryData<MessagePages>(key))) return Promise.resolve();

  const baseline = flattenPages(queryClient.getQueryData<MessagePages>(key));
  const run = (async () => {
    try {
      const fresh = await fetchNewest(conversationId, parentId ?? null);
      await queryClient.cancelQueries({ queryKey: key, exact: true });
      queryClient.setQueryData<MessagePages>(key, (current) => mergeMessagePage(current, fresh, baseline));
    } catch {
      // The list stays as it was; the next refresh tries again.
    } finally {
      map.delete(id);
    }
  })();
  map.set(id, run);
  return run;
}

/**
 * After the realtime channel lost events: every query but the message lists
 * is invalidated, and every message list that a screen shows is refreshed.
 */
export async function refetchAfterResync(queryClient: QueryClient, fetchNewest: FetchNewestPage = defaultFetch): Promise<void> {
  const lists = queryClient
    .getQueryCache()
    .findAll({ queryKey: messagesKeys.all })
    .filter((query) => query.getObserversCount() > 0)
    .map((query) => query.queryKey);
  await Promise.all([
    queryClient.invalidateQueries({ predicate: (query) => !isMessagesKey(query.queryKey) }),
    ...lists.map((key) => refreshMessages(queryClient, String(key[1]), parentOfKey(key), fetchNewest)),
  ]);
}
