// The members query behind the member directory: every human and agent of the workspace. Its key is
// written here only; hooks, prefetches, patches and tests take it from here.
import { queryOptions, useQuery } from '@tanstack/react-query';
import type { MemberDirectory } from '../../../../protocol/src/api';
import { api } from '../api/api-client';

const FRESH_MS = 15000;

export const membersKey = ['members'] as const;

export function fetchMembers(signal?: AbortSignal): Promise<MemberDirectory> {
  return api.get<MemberDirectory>('/members', { signal });
}

export const membersQueryOptions = () =>
  queryOptions({ queryKey: membersKey, queryFn: ({ signal }) => fetchMembers(signal), staleTime: FRESH_MS });

export function useMembers() {
  return useQuery(membersQueryOptions());
}

const answered = () => true;

/** Whether the members list has answered (or failed): before it, no author can be named. */
export function useMembersSettled(): boolean {
  return useQuery({ ...membersQueryOptions(), select: answered }).status !== 'pending';
}
