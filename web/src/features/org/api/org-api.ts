// The org chart's nodes and setting one member's manager.
import { queryOptions, useQuery, type QueryClient } from '@tanstack/react-query';
import type { OrgAnswer } from '../../../../../protocol/src/api';
import type { OrgAssignBody } from '../../../../../protocol/src/agents';
import { api } from '../../../shared/api/api-client';

export const orgQueryOptions = () => queryOptions({ queryKey: ['org'] as const, queryFn: ({ signal }) => api.get<OrgAnswer>('/org', { signal }) });

export function useOrg() {
  return useQuery(orgQueryOptions());
}

export async function assignManager(client: QueryClient, body: OrgAssignBody): Promise<void> {
  await api.post('/org/assign', body);
  await client.invalidateQueries({ queryKey: orgQueryOptions().queryKey });
}
