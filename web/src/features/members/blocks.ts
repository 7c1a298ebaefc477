import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import type { Block, BlockList } from '../../../../protocol/src/api';
import { authConfigQueryOptions, useMe } from '../../shared/session/session-queries';
import { blocksQueryOptions, isNotFound } from './api/blocks-query';
import { blockMember, unblockMember } from './api/moderation-api';

export function useBlocks() {
  const me = useMe().data;
  return useQuery(blocksQueryOptions(me?.workspaceId, !!me?.memberId));
}

/** Blocking and reporting exist unless the server said it has no moderation. */
export function useBlocksAvailable(): boolean {
  return !isNotFound(useBlocks().error);
}

export function useBlockedMemberIds(): ReadonlySet<string> {
  const blocks = useBlocks().data?.blocks;
  return useMemo(() => new Set((blocks ?? []).map((b) => b.memberId)), [blocks]);
}

/** The list with a member blocked (first, unless already listed) or unblocked. */
export function withBlock(list: BlockList | undefined, memberId: string, blocked: boolean, at: string): BlockList {
  const blocks: Block[] = list?.blocks ?? [];
  if (blocked) {
    if (blocks.some((b) => b.memberId === memberId)) return list ?? { blocks };
    return { blocks: [{ memberId, createdAt: at }, ...blocks] };
  }
  return { blocks: blocks.filter((b) => b.memberId !== memberId) };
}

/** Blocks or unblocks at once; a failure restores the list; the list is refetched either way. */
export function useToggleBlock() {
  const qc = useQueryClient();
  const key = blocksQueryOptions(useMe().data?.workspaceId, true).queryKey;
  return useMutation({
    mutationFn: async ({ memberId, blocked }: { memberId: string; blocked: boolean }) => {
      if (blocked) await blockMember(memberId);
      else await unblockMember(memberId);
    },
    onMutate: async ({ memberId, blocked }) => {
      await qc.cancelQueries({ queryKey: key });
      const before = qc.getQueryData<BlockList>(key);
      qc.setQueryData<BlockList>(key, withBlock(before, memberId, blocked, new Date().toISOString()));
      return { before };
    },
    onError: (_err, _vars, context) => {
      qc.setQueryData(key, context?.before);
    },
    onSettled: () => qc.invalidateQueries({ queryKey: key }),
  });
}

/** A message collapses when its author is blocked, is not the user, and was not revealed. */
export function isHiddenAsBlocked(
  authorId: string | null | undefined,
  blocked: ReadonlySet<string>,
  ownMemberId: string | null | undefined,
  revealed: boolean,
): boolean {
  return !revealed && !!authorId && authorId !== ownMemberId && blocked.has(authorId);
}

/** Moderators (admins of a moderated server) may delete others' messages. */
export function useCanModerate(): boolean {
  const me = useMe().data;
  const config = useQuery({ ...authConfigQueryOptions(), staleTime: Infinity, retry: false }).data;
  const role = me?.workspaces?.find((w) => w.id === me.workspaceId)?.role;
  return config?.memberPolicy === 'moderated' && role === 'admin';
}
