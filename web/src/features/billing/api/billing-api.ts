// The billing calls and their cached queries.
import { infiniteQueryOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import type { BillingStatus, BillingUrl, PaymentPage, TopUpPack } from '../../../../../protocol/src/billing';
import { api, ApiError } from '../../../shared/api/api-client';

const enc = encodeURIComponent;

/** The team's billing status; null when billing is not enabled on this server (a 404). */
export async function fetchBillingStatus(teamId: string, signal?: AbortSignal): Promise<BillingStatus | null> {
  try {
    return await api.get<BillingStatus>(`/billing/status?teamId=${enc(teamId)}`, { signal });
  } catch (err) {
    if (err instanceof ApiError && err.status === 404) return null;
    throw err;
  }
}

export function fetchPaymentPage(teamId: string, cursor: string | null, signal?: AbortSignal): Promise<PaymentPage> {
  const query = new URLSearchParams({ teamId });
  if (cursor) query.set('cursor', cursor);
  return api.get<PaymentPage>(`/billing/history?${query.toString()}`, { signal });
}

export const postCheckout = (teamId: string, startNow: boolean) => api.post<BillingUrl>('/billing/checkout', { teamId, startNow });
export const postPortal = (teamId: string) => api.post<BillingUrl>('/billing/portal', { teamId });
export const postTopUp = (teamId: string, pack: TopUpPack) => api.post<BillingUrl>('/billing/topup', { teamId, pack });

export const billingKey = (teamId: string) => ['billing', teamId] as const;
export const billingHistoryKey = (teamId: string) => ['billing-history', teamId] as const;

/** Fresh for a minute for the banner; the page polls it while a checkout is being confirmed. */
export const billingStatusQueryOptions = (teamId: string | undefined, pollMs: number | false = false) =>
  queryOptions({
    queryKey: billingKey(teamId ?? ''),
    queryFn: ({ signal }) => fetchBillingStatus(teamId!, signal),
    enabled: !!teamId,
    retry: false,
    staleTime: 60_000,
    refetchInterval: pollMs,
  });

export const billingHistoryQueryOptions = (teamId: string | undefined, enabled: boolean, pollMs: number | false = false) =>
  infiniteQueryOptions({
    queryKey: billingHistoryKey(teamId ?? ''),
    queryFn: ({ pageParam, signal }) => fetchPaymentPage(teamId!, pageParam, signal),
    initialPageParam: null as string | null,
    getNextPageParam: (last: PaymentPage) => (last.nextCursor ? last.nextCursor : undefined),
    enabled: !!teamId && enabled,
    retry: false,
    refetchInterval: pollMs,
  });

/** After a payment, a plan change or a top-up: the team's status and history are read again. */
export function invalidateBilling(client: QueryClient, teamId: string): Promise<void> {
  return Promise.all([
    client.invalidateQueries({ queryKey: billingKey(teamId) }),
    client.invalidateQueries({ queryKey: billingHistoryKey(teamId) }),
  ]).then(() => undefined);
}
