// The operator console's reads (all through the page's API client), and the
// query options the console and the frame share.
import { queryOptions } from '@tanstack/react-query';
import type { AdminAccess } from '../../../../../protocol/src/api';
import type { AdminOverview, AdminTeamRow, AdminUserRow } from '../../../../../protocol/src/admin';
import { api, ApiError } from '../../../shared/api/api-client';

export interface AdminPage<T> {
  items: T[];
  page: number;
  pageSize: number;
  total: number;
}

/** The three query parameters in the order days, q, page; always all three. */
export function adminQueryString(days: number, q: string, page: number): string {
  return new URLSearchParams([
    ['days', String(days)],
    ['q', q],
    ['page', String(page)],
  ]).toString();
}

/** A 404 means the user is no operator; any other failure is passed on. */
export async function getAdminAccess(): Promise<AdminAccess> {
  try {
    return await api.get<AdminAccess>('/admin/access');
  } catch (err) {
    if (err instanceof ApiError && err.status === 404) return { allowed: false };
    throw err;
  }
}

export const getAdminOverview = (days: number) => api.get<AdminOverview>(`/admin/overview?days=${days}`);
export const getAdminCustomers = (days: number, q: string, page: number) => api.get<AdminPage<AdminTeamRow>>(`/admin/customers?${adminQueryString(days, q, page)}`);
export const getAdminUsers = (days: number, q: string, page: number) => api.get<AdminPage<AdminUserRow>>(`/admin/users?${adminQueryString(days, q, page)}`);

export const adminAccessQuery = (userId: string, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-access', userId] as const, queryFn: getAdminAccess, enabled, retry: false, staleTime: 60_000 });

export const adminOverviewQuery = (userId: string, days: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-overview', userId, days] as const, queryFn: () => getAdminOverview(days), enabled, retry: false, refetchInterval: 30_000 });

export const adminTeamsQuery = (userId: string, days: number, q: string, page: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-teams', userId, days, q, page] as const, queryFn: () => getAdminCustomers(days, q, page), enabled, retry: false });

export const adminUsersQuery = (userId: string, days: number, q: string, page: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-users', userId, days, q, page] as const, queryFn: () => getAdminUsers(days, q, page), enabled, retry: false });

/** The console's reads, handed from the main chunk to the console's own. */
export const ADMIN_QUERIES = { adminAccessQuery, adminOverviewQuery, adminTeamsQuery, adminUsersQuery };
export type AdminQueries = typeof ADMIN_QUERIES;
