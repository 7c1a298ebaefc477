import { QueryClient, type DefaultOptions } from '@tanstack/react-query';

export const RETRY_CAP_MS = 30000;

export function retryDelay(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, RETRY_CAP_MS);
}

/** The page's query cache settings: no refetch on focus, three retries, stale at once, unused entries kept 5 minutes. */
export const QUERY_DEFAULTS = {
  queries: {
    refetchOnWindowFocus: false,
    retry: 3,
    retryDelay,
    staleTime: 0,
    gcTime: 5 * 60 * 1000,
    refetchOnMount: true,
    refetchOnReconnect: true,
  },
  mutations: { retry: false },
} satisfies DefaultOptions;

export function createQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: QUERY_DEFAULTS });
}

export const queryClient = createQueryClient();
