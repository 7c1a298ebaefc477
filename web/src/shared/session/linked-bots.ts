// The team's linked bots as the signed-in person sees them, one cache entry per user and workspace.
// The bots screens, the member details panel and the lessons' practice block all read this one entry.
import { queryOptions } from '@tanstack/react-query';
import type { LinkedBotsAnswer } from '../../../../protocol/src/agents';
import { api } from '../api/api-client';

export function fetchLinkedBots(signal?: AbortSignal): Promise<LinkedBotsAnswer> {
  return api.get<LinkedBotsAnswer>('/vellicor-bots', { signal });
}

export const linkedBotsQueryOptions = (userId: string | undefined, workspaceId: string | undefined) =>
  queryOptions({
    queryKey: ['linked-bots', userId ?? '', workspaceId ?? ''] as const,
    queryFn: ({ signal }) => fetchLinkedBots(signal),
    enabled: !!userId && !!workspaceId,
    refetchInterval: 10_000,
    staleTime: 5000,
  });

/** Every linked-bots entry, whoever and wherever they were read. */
export const ALL_LINKED_BOTS = { queryKey: ['linked-bots'] as const };
