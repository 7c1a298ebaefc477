// The operator console's reads (all through the page's API client), and the
// query options the console and the frame share.
import { queryOptions } from '@tanstack/react-query';
import type { AdminOverview, AdminTeamRow, AdminUserRow } from '../../../../../protocol/src/admin';
import { api } from '../../../shared/api/api-client';
import { adminAccessQueryOptions } from '../../../shared/session/admin-access';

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

export const getAdminOverview = (days: number) => api.get<AdminOverview>(`/admin/overview?days=${days}`);
export const getAdminCustomers = (days: number, q: string, page: number) => api.get<AdminPage<AdminTeamRow>>(`/admin/customers?${adminQueryString(days, q, page)}`);
export const getAdminUsers = (days: number, q: string, page: number) => api.get<AdminPage<AdminUserRow>>(`/admin/users?${adminQueryString(days, q, page)}`);

/** The same entry the frame reads for its operator entry. */
export const adminAccessQuery = adminAccessQueryOptions;

export const adminOverviewQuery = (userId: string, days: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-overview', userId, days] as const, queryFn: () => getAdminOverview(days), enabled, retry: false, refetchInterval: 30_000 });

export const adminTeamsQuery = (userId: string, days: number, q: string, page: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-teams', userId, days, q, page] as const, queryFn: () => getAdminCustomers(days, q, page), enabled, retry: false });

export const adminUsersQuery = (userId: string, days: number, q: string, page: number, enabled: boolean) =>
  queryOptions({ queryKey: ['admin-users', userId, days, q, page] as const, queryFn: () => getAdminUsers(days, q, page), enabled, retry: false });

/** The console's reads, handed from the main chunk to the console's own. */
export const ADMIN_QUERIES = { adminAccessQuery, adminOverviewQuery, adminTeamsQuery, adminUsersQuery };
export type AdminQueries = typeof ADMIN_QUERIES;
