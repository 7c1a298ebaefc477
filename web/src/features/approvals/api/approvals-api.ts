// Approval requests: the pending list, kept current by two live events, and
// deciding one request.
import { queryOptions, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { ApprovalDecision, ApprovalDecisionAnswer, ApprovalDecisionBody, ApprovalsAnswer } from '../../../../../protocol/src/approvals';
import { api } from '../../../shared/api/api-client';
import { bus } from '../../../shared/realtime/bus';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { needsYouQueryOptions } from '../../needs-you';

export const NOTE_MAX = 2000;

export function fetchApprovals(signal?: AbortSignal): Promise<ApprovalsAnswer> {
  return api.get<ApprovalsAnswer>('/approvals', { signal });
}

/** Sends one decision; the note only when it holds more than spaces. */
export function postDecision(id: string, decision: ApprovalDecision, note: string): Promise<ApprovalDecisionAnswer> {
  const trimmed = note.trim();
  const body: ApprovalDecisionBody = trimmed === '' ? { decision } : { decision, note: trimmed };
  return api.post<ApprovalDecisionAnswer>(`/approvals/${encodeURIComponent(id)}`, body);
}

export const approvalsQueryOptions = () =>
  queryOptions({ queryKey: ['approvals'] as const, queryFn: ({ signal }) => fetchApprovals(signal), staleTime: 10_000 });

const LIVE_TYPES = new Set(['approval.new', 'approval.decided']);

/** A listener that refreshes the pending list whenever a request arrives or leaves it. */
export function approvalsLiveListener(client: QueryClient): (event: BusEvent) => void {
  return (event) => {
    if (LIVE_TYPES.has(event.type)) void client.invalidateQueries({ queryKey: approvalsQueryOptions().queryKey });
  };
}

/** After a decision: the pending list, then the inbox. */
export async function invalidateAfterDecision(client: QueryClient, first: 'approvals' | 'needs-you' = 'approvals'): Promise<void> {
  const keys = [approvalsQueryOptions().queryKey, needsYouQueryOptions().queryKey];
  if (first === 'needs-you') keys.reverse();
  for (const queryKey of keys) await client.invalidateQueries({ queryKey });
}

/** The pending approval requests, refreshed on "approval.new" and "approval.decided". */
export function useApprovals(source: { on(listener: (event: BusEvent) => void): () => void } = bus) {
  const client = useQueryClient();
  useEffect(() => source.on(approvalsLiveListener(client)), [client, source]);
  return useQuery(approvalsQueryOptions());
}
