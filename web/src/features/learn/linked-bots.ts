// The team's linked bots, as the practice block needs them.
import { queryOptions, useQuery } from '@tanstack/react-query';
import type { MeAnswer } from '../../../../protocol/src/api';
import { api } from '../../shared/api/api-client';

export interface LinkedBot {
  agentId: string;
  memberId: string;
  name: string;
  handle: string;
  ownerIsMe: boolean;
  stale: boolean;
}

export const linkedBotsQueryOptions = (userId: string | undefined, workspaceId: string | undefined) =>
  queryOptions({
    queryKey: ['linked-bots', userId ?? '', workspaceId ?? ''],
    queryFn: ({ signal }) => api.get<{ items?: LinkedBot[] }>('/vellicor-bots', { signal }),
    enabled: !!userId && !!workspaceId,
    refetchInterval: 10_000,
    staleTime: 5_000,
  });

export function useLinkedBots(me: MeAnswer | null) {
  return useQuery(linkedBotsQueryOptions(me?.user?.id, me?.workspaceId));
}

/** Bots the viewer may practise with: their own, still on the bot platform. */
export function practiceBots(items: readonly LinkedBot[] | undefined): LinkedBot[] {
  return (items ?? []).filter((b) => b.ownerIsMe === true && b.stale !== true && typeof b.memberId === 'string');
}
