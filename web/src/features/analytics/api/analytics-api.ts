// The workspace's analytics over a range of days, refreshed after runs finish and tasks change.
import { queryOptions, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { AnalyticsAnswer } from '../../../../../protocol/src/agents';
import { api } from '../../../shared/api/api-client';
import { bus } from '../../../shared/realtime/bus';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import type { RangeDays } from '../model/analytics-model';

/** The prefix of every range's entry. */
export const analyticsKeys = { all: ['analytics'] as const };

export const analyticsQueryOptions = (days: RangeDays) =>
  queryOptions({
    queryKey: [...analyticsKeys.all, days] as const,
    queryFn: ({ signal }) => api.get<AnalyticsAnswer>(`/analytics?days=${days}`, { signal }),
    staleTime: 15_000,
  });

/** Every range's entry goes stale when a run finishes or anything happens to a task. */
export function analyticsLiveListener(client: QueryClient): (event: BusEvent) => void {
  return (event) => {
    if (event.type === 'agent.run.finished' || event.type.startsWith('task.')) void client.invalidateQueries({ queryKey: analyticsKeys.all });
  };
}

export function useAnalytics(days: RangeDays, source: { on(listener: (event: BusEvent) => void): () => void } = bus) {
  const client = useQueryClient();
  useEffect(() => source.on(analyticsLiveListener(client)), [client, source]);
  return useQuery(analyticsQueryOptions(days));
}
