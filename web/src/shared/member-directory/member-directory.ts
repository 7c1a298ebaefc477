// The member directory: the cached answer of the members query, by member id.
// Screens read it from the query cache; refetches and cache patches of that
// query are what keeps it current.
import { hashKey, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useSyncExternalStore } from 'react';
import type { AgentMember, HumanMember, MemberDirectory } from '../../../../protocol/src/api';
import { membersKey } from './members-query';

export type MemberEntry = HumanMember | AgentMember;

const EMPTY: ReadonlyMap<string, MemberEntry> = new Map();
const built = new WeakMap<MemberDirectory, ReadonlyMap<string, MemberEntry>>();

/**
 * The directory of one members answer: humans, then agents, by `memberId` (a later entry with the same id
 * wins). The same answer always gives the same map, so readers re-render only when the answer changed.
 */
export function memberDirectory(data: MemberDirectory | null | undefined): ReadonlyMap<string, MemberEntry> {
  if (!data) return EMPTY;
  let directory = built.get(data);
  if (!directory) {
    const map = new Map<string, MemberEntry>();
    for (const entry of [...(data.humans ?? []), ...(data.agents ?? [])]) map.set(entry.memberId, entry);
    built.set(data, (directory = map));
  }
  return directory;
}

const MEMBERS_HASH = hashKey(membersKey);

/**
 * The directory in a query cache, for code outside components; empty until the members are loaded. The query
 * is found by its hash, made once: every mounted row reads the directory at each of its renders, and hashing
 * the key again for each read made garbage at the rate a long list scrolls.
 */
export function cachedMemberDirectory(queryClient: QueryClient): ReadonlyMap<string, MemberEntry> {
  return memberDirectory(queryClient.getQueryCache().get<MemberDirectory>(MEMBERS_HASH)?.state.data);
}

/** One member's entry in the cached directory, or undefined for an id it does not hold. */
export function memberById(queryClient: QueryClient, memberId: string): MemberEntry | undefined {
  return cachedMemberDirectory(queryClient).get(memberId);
}

/**
 * The cached directory for a component, current with every change of the cached answer. It only watches the
 * cache: the members are fetched by the screens that show the list (the frame, the members page), so a row
 * mounting never starts a request of its own.
 */
export function useMemberDirectory(): ReadonlyMap<string, MemberEntry> {
  const queryClient = useQueryClient();
  const subscribe = useCallback(
    (changed: () => void) =>
      queryClient.getQueryCache().subscribe((event) => {
        if (event.query.queryHash === MEMBERS_HASH) changed();
      }),
    [queryClient],
  );
  const read = useCallback(() => cachedMemberDirectory(queryClient), [queryClient]);
  return useSyncExternalStore(subscribe, read, read);
}
