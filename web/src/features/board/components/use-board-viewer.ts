// Who is looking at the board: the signed-in member, whether they may change anything, and the directory.
import { useMemo } from 'react';
import { useMe } from '../../../shared/session/session-queries';
import type { AgentMember, HumanMember } from '../../../../../protocol/src/api';
import { useMembers } from '../../../shared/member-directory/members-query';

export type MemberEntry = HumanMember | AgentMember;

export interface BoardViewer {
  memberId: string | null;
  workspaceId: string | null;
  spectator: boolean;
  /** Member id → entry, people and agents. */
  directory: ReadonlyMap<string, MemberEntry>;
  /** People first, then agents. */
  members: readonly MemberEntry[];
}

export function useBoardViewer(): BoardViewer {
  const me = useMe().data ?? null;
  const directoryAnswer = useMembers().data;
  return useMemo(() => {
    const members: MemberEntry[] = [...(directoryAnswer?.humans ?? []), ...(directoryAnswer?.agents ?? [])];
    const directory = new Map(members.map((m) => [m.memberId, m] as const));
    return {
      memberId: me?.memberId ?? null,
      workspaceId: me?.workspaceId ?? null,
      spectator: me?.spectator === true,
      directory,
      members,
    };
  }, [me, directoryAnswer]);
}
