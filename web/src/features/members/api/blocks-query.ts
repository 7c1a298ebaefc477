// The query options of the user's block list in a workspace; its key is written here only.
import { queryOptions } from '@tanstack/react-query';
import type { BlockList } from '../../../../../protocol/src/api';
import { api, ApiError } from '../../../shared/api/api-client';

export const BLOCKS_STALE_MS = 60_000;

export const isNotFound = (error: unknown) => error instanceof ApiError && error.status === 404;

export const blocksQueryOptions = (workspaceId: string | null | undefined, enabled: boolean) =>
  queryOptions({
    queryKey: ['blocks', workspaceId ?? null] as const,
    queryFn: ({ signal }) => api.get<BlockList>('/blocks', { signal }),
    enabled,
    staleTime: BLOCKS_STALE_MS,
    // A server without moderation answers 404: never ask it again.
    retry: (failures, error) => !isNotFound(error) && failures < 2,
  });
