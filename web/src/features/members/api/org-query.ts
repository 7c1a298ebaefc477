// The query options of the organisation chart; its key is written here only.
import { queryOptions } from '@tanstack/react-query';
import type { OrgAnswer } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export const orgQueryOptions = () => queryOptions({ queryKey: ['org'] as const, queryFn: ({ signal }) => api.get<OrgAnswer>('/org', { signal }) });
