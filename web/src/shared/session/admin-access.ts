// Whether the signed-in person may open the operator console: one cache entry per user,
// read by the frame (for its operator entry) and by the console's gate.
import { queryOptions, useQuery } from '@tanstack/react-query';
import type { AdminAccess } from '../../../../protocol/src/api';
import { api, ApiError } from '../api/api-client';

/** A 404 means the user is no operator; any other failure is passed on. */
export async function getAdminAccess(): Promise<AdminAccess> {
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
    queryFn: getAdminAccess,
    enabled,
    retry: false,
    staleTime: 60_000,
  });

/** Whether the operator console's entry is offered: only when the access call answered `allowed` true without error. */
export function useConsoleAllowed(userId: string | undefined, enabled: boolean): boolean {
  const access = useQuery(adminAccessQueryOptions(userId, enabled));
  return access.data?.allowed === true && !access.error;
}
