import type { QueryClient } from '@tanstack/react-query';
import { membersKey } from '../../src/shared/member-directory/members-query';

/** Puts member entries into a query cache as the members query's answer; the directory keeps their order. */
export function cacheMembers(queryClient: QueryClient, entries: readonly unknown[]): void {
  queryClient.setQueryData(membersKey, { humans: entries, agents: [] });
}
