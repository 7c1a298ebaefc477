// The "Needs you" inbox: one server list, polled while any screen shows it.
import { queryOptions, useQuery } from '@tanstack/react-query';
import { NEEDS_YOU_KINDS, type NeedsYouAnswer, type NeedsYouItem } from '../../../../../protocol/src/approvals';
import { api } from '../../../shared/api/api-client';

export const NEEDS_YOU_POLL_MS = 5000;

export interface NeedsYouCounts {
  total: number;
  critical: number;
  high: number;
}

export interface NeedsYou {
  items: NeedsYouItem[];
  counts: NeedsYouCounts;
}

const KINDS: readonly string[] = NEEDS_YOU_KINDS;

/** The items of the known kinds in the server's order, and how many there are (in all, critical, high). */
export function selectNeedsYou(answer: Partial<NeedsYouAnswer> | null | undefined): NeedsYou {
  const list = Array.isArray(answer?.items) ? answer.items : [];
  const items = list.filter((item) => item !== null && typeof item === 'object' && KINDS.includes(item.kind));
  return {
    items,
    counts: {
      total: items.length,
      critical: items.filter((i) => i.priority === 'critical').length,
      high: items.filter((i) => i.priority === 'high').length,
    },
  };
}

export function fetchNeedsYou(signal?: AbortSignal): Promise<NeedsYouAnswer> {
  return api.get<NeedsYouAnswer>('/needs-you', { signal });
}

export const needsYouQueryOptions = () =>
  queryOptions({
    queryKey: ['needs-you'] as const,
    queryFn: ({ signal }) => fetchNeedsYou(signal),
    select: selectNeedsYou,
    refetchInterval: NEEDS_YOU_POLL_MS,
  });

/**
 * The inbox with its counts, refetched every 5 s for as long as a component uses it; `enabled` false holds
 * the request back (the list stays pending).
 */
export function useNeedsYou(enabled = true) {
  return useQuery({ ...needsYouQueryOptions(), enabled });
}

/** An in-app path the router may follow: one "/" at the start, never "//" or "/\". */
export function safeInAppPath(link: unknown): string | null {
  if (typeof link !== 'string' || !link.startsWith('/') || link.startsWith('//') || link.startsWith('/\\')) return null;
  return [...link].some((c) => c.charCodeAt(0) < 0x20) ? null : link;
}
