// Whether the user may open the operator console, as a query; its key is written here only.
import { queryOptions } from '@tanstack/react-query';
import type { AdminAccess } from '../../../../../protocol/src/api';
import { api, ApiError } from '../../../shared/api/api-client';

/** A 404 means no operator; other failures stay failures. */
export async function fetchAdminAccess(): Promise<AdminAccess> {
  try {
    return await api.get<AdminAccess>('/admin/access');
  } catch (err) {
    if (err instanceof ApiError && err.status === 404) return { allowed: false };
    throw err;
  }
}

export const adminAccessQueryOptions = (userId: string | undefined, enabled: boolean) =>
  queryOptions({
    queryKey: ['admin-access', userId ?? ''] as const,
    queryFn: () => fetchAdminAccess(),
    enabled,
    retry: false,
    staleTime: 60_000,
  });
