// The query options of the moderators' report lists; the keys are written here only.
import { queryOptions } from '@tanstack/react-query';
import type { ReportList } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export type ReportStatus = 'open' | 'closed';

/** `all` matches both lists at once. */
export const reportsKeys = {
  all: ['reports'] as const,
  list: (status: ReportStatus) => [...reportsKeys.all, status] as const,
};

export const reportsQueryOptions = (status: ReportStatus) =>
  queryOptions({
    queryKey: reportsKeys.list(status),
    queryFn: ({ signal }) => api.get<ReportList>(`/reports?status=${status}&limit=50`, { signal }),
    retry: false,
  });
