// Bringing cached message lists up to date with one newest-page request each.
import type { QueryClient } from '@tanstack/react-query';
import type { MessagePage } from '../../../../protocol/src/api';
import { mergeMessagePage } from './merge-message-page';
import { fetchMessagePage } from './api/message-api';
import { flattenPages, hasPages, type MessagePages } from './message-pages';
import { isMessagesKey, messagesKey, messagesKeys, parentOfKey } from './api/query-keys';
import { backoffDelay } from '../../shared/realtime/backoff';
import { flushLiveEvents } from './live-batch';
import { dropAllGaps, dropGap, gapOf, nextGapGeneration, openGap, withHeld } from './resync-gaps';
import { applyMessageListEvent } from './message-patches';
import { watchChanges } from './changes-during-refresh';

export type FetchNewestPage = (conversationId: string, parentId: string | null) => Promise<MessagePage>;

const defaultFetch: FetchNewestPage = (conversationId, parentId) => fetchMessagePage(conversationId, parentId, null);

/** How a refresh ended: merged in, failed (the list is as it was), or nothing to refresh. */
export type RefreshOutcome = 'merged' | 'failed' | 'absent';

/** Refreshes in flight, per query cache and key (the key's JSON text). */
const inFlight = new WeakMap<QueryClient, Map<string, Promise<RefreshOutcome>>>();

function flights(queryClient: QueryClient): Map<string, Promise<RefreshOutcome>> {
  let map = inFlight.get(queryClient);
  if (!map) inFlight.set(queryClient, (map = new Map()));
  return map;
}

/** The refresh in flight for a list, if any. */
export function refreshInFlight(queryClient: QueryClient, conversationId: string, parentId?: string | null): Promise<RefreshOutcome> | undefined {
  return flights(queryClient).get(JSON.stringify(messagesKey(conversationId, parentId)));
}

/**
 * Waits for a page of the list that is on its way (the reader scrolled to the top): cancelled, it would be
 * dropped without a word and the reader left without the older history until the next scroll; let in after
 * the merge, it would write the list as it was before the merge over it.
 */
async function olderPageLanded(queryClient: QueryClient, key: readonly unknown[]): Promise<void> {
  const query = queryClient.getQueryCache().find({ queryKey: key, exact: true });
  if (query?.state.fetchStatus !== 'fetching' || !query.state.fetchMeta?.fetchMore) return;
  await query.promise?.catch(() => undefined);
}

/**
 * Fetches the newest page of a cached list and merges it in. A list that is
 * not cached is left to its query's own first fetch. Concurrent calls for one
 * list share one request; failures leave the list as it was. A refresh that
 * started after the list's resync gap opened closes it: the messages kept
 * aside go in with the merge.
 */
export function refreshMessages(
  queryClient: QueryClient,
  conversationId: string,
  parentId?: string | null,
  fetchNewest: FetchNewestPage = defaultFetch,
): Promise<RefreshOutcome> {
  const key = messagesKey(conversationId, parentId);
  const id = JSON.stringify(key);
  const map = flights(queryClient);
  const running = map.get(id);
  if (running) return running;
  flushLiveEvents(queryClient);
  if (!hasPages(queryClient.getQueryData<MessagePages>(key))) {
    // The list loads whole by its own query: nothing older to join.
    dropGap(queryClient, id);
    return Promise.resolve('absent');
  }

  const baseline = flattenPages(queryClient.getQueryData<MessagePages>(key));
  const startedIn = gapOf(queryClient, id)?.generation;
  const parent = parentId ?? null;
  const changes = watchChanges(queryClient, id);
  const run = (async (): Promise<RefreshOutcome> => {
    try {
      const fresh = await fetchNewest(conversationId, parentId ?? null);
      await olderPageLanded(queryClient, key);
      await queryClient.cancelQueries({ queryKey: key, exact: true });
      // Taken and written in one step, so no live message slips between the held ones and the cache.
      flushLiveEvents(queryClient);
      const gap = gapOf(queryClient, id);
      const closes = gap !== undefined && gap.generation === startedIn;
      if (closes) dropGap(queryClient, id);
      queryClient.setQueryData<MessagePages>(key, (current) => {
        const merged = mergeMessagePage(closes ? withHeld(current, gap) : current, fresh, baseline);
        // What changed while the page was on its way stays changed.
        return changes.changes.reduce<MessagePages | undefined>((list, event) => applyMessageListEvent(list, parent, event), merged);
      });
      return 'merged';
    } catch {
      // The list stays as it was; after a resync the retry chain asks again.
      return 'failed';
    } finally {
      changes.stop();
      map.delete(id);
    }
  })();
  map.set(id, run);
  return run;
}

/** Back-off of the retries: the realtime connection's, with its jitter source. */
export interface ResyncRetryOptions {
  random?: () => number;
}

interface RetryChain {
  timer: ReturnType<typeof setTimeout> | null;
  /** Ends the chain's promise. */
  finish: () => void;
}

/** The one retry chain per list (by key text) of each query cache. */
const chains = new WeakMap<QueryClient, Map<string, RetryChain>>();

function chainMap(queryClient: QueryClient): Map<string, RetryChain> {
  let map = chains.get(queryClient);
  if (!map) chains.set(queryClient, (map = new Map()));
  return map;
}

function endChain(queryClient: QueryClient, id: string, chain: RetryChain): void {
  const map = chainMap(queryClient);
  if (map.get(id) !== chain) return;
  map.delete(id);
  if (chain.timer !== null) clearTimeout(chain.timer);
  chain.timer = null;
  chain.finish();
}

/**
 * Refreshes one list until its gap is closed. A failure waits the realtime
 * back-off for the attempt and tries again, for as long as a screen shows the
 * list; the chain ends early when a newer chain replaces it or on sign-out.
 */
function startChain(
  queryClient: QueryClient,
  key: readonly unknown[],
  fetchNewest: FetchNewestPage,
  random: () => number,
): Promise<void> {
  const id = JSON.stringify(key);
  const conversationId = String(key[1]);
  const parentId = parentOfKey(key);
  const map = chainMap(queryClient);
  const previous = map.get(id);
  if (previous) endChain(queryClient, id, previous);

  return new Promise<void>((resolve) => {
    const chain: RetryChain = { timer: null, finish: resolve };
    map.set(id, chain);
    const current = () => map.get(id) === chain;
    let attempt = 0;
    const run = async (): Promise<void> => {
      chain.timer = null;
      for (;;) {
        if (!current()) return;
        const query = queryClient.getQueryCache().find({ queryKey: key, exact: true });
        if (!query || !hasPages(query.state.data as MessagePages | undefined)) {
          dropGap(queryClient, id);
          return endChain(queryClient, id, chain);
        }
        // A list no screen shows keeps its gap; showing it again refreshes it (`refreshShownList`).
        if (query.getObserversCount() === 0) return endChain(queryClient, id, chain);
        const outcome = await refreshMessages(queryClient, conversationId, parentId, fetchNewest);
        if (!current()) return;
        if (!gapOf(queryClient, id)) return endChain(queryClient, id, chain);
        // A merged answer that leaves the gap open was asked before the resync (a shared request): ask anew.
        if (outcome !== 'failed') continue;
        const delay = backoffDelay(attempt++, random);
        chain.timer = setTimeout(() => void run(), delay);
        return;
      }
    };
    void run();
  });
}

/**
 * The refresh a screen asks for when it shows a list: a list still waiting
 * for its refresh after a resync goes on retrying until it lands.
 */
export function refreshShownList(
  queryClient: QueryClient,
  conversationId: string,
  parentId?: string | null,
  fetchNewest: FetchNewestPage = defaultFetch,
): Promise<void> {
  const key = messagesKey(conversationId, parentId);
  const id = JSON.stringify(key);
  if (!gapOf(queryClient, id)) return refreshMessages(queryClient, conversationId, parentId, fetchNewest).then(() => undefined);
  const running = chainMap(queryClient).get(id);
  if (running) return Promise.resolve();
  return startChain(queryClient, key, fetchNewest, Math.random);
}

/** Stops every retry and forgets every gap of this cache (sign-out, another user). */
export function cancelResyncRefreshes(queryClient: QueryClient): void {
  const map = chainMap(queryClient);
  for (const [id, chain] of [...map]) endChain(queryClient, id, chain);
  dropAllGaps(queryClient);
}

/**
 * After the realtime channel lost events: every query but the message lists
 * is invalidated, every cached message list gets a gap (new messages wait
 * aside until its refresh lands), and every list a screen shows is refreshed,
 * retried with back-off until it lands. Resolves when each shown list has
 * landed or is no longer wanted (not shown, gone, a newer resync, sign-out).
 */
export async function refetchAfterResync(
  queryClient: QueryClient,
  fetchNewest: FetchNewestPage = defaultFetch,
  { random = Math.random }: ResyncRetryOptions = {},
): Promise<void> {
  // What arrived before the loss goes in first; what arrives from now on waits for the refresh.
  flushLiveEvents(queryClient);
  const generation = nextGapGeneration(queryClient);
  const cached = queryClient
    .getQueryCache()
    .findAll({ queryKey: messagesKeys.all })
    .filter((query) => hasPages(query.state.data as MessagePages | undefined));
  for (const query of cached) openGap(queryClient, JSON.stringify(query.queryKey), generation);
  const shown = cached.filter((query) => query.getObserversCount() > 0).map((query) => query.queryKey);
  await Promise.all([
    queryClient.invalidateQueries({ predicate: (query) => !isMessagesKey(query.queryKey) }),
    ...shown.map((key) => startChain(queryClient, key, fetchNewest, random)),
  ]);
}
