// The viewer's linked bots as the practice block needs them (the list itself is the session's one entry).
import { useQuery } from '@tanstack/react-query';
import type { LinkedBot } from '../../../../protocol/src/agents';
import type { MeAnswer } from '../../../../protocol/src/api';
import { linkedBotsQueryOptions } from '../session/linked-bots';

export function useLinkedBots(me: MeAnswer | null) {
  return useQuery(linkedBotsQueryOptions(me?.user?.id, me?.workspaceId));
}

/** Bots the viewer may practise with: their own, still on the bot platform. */
export function practiceBots(items: readonly LinkedBot[] | undefined): LinkedBot[] {
  return (items ?? []).filter((b) => b.ownerIsMe === true && b.stale !== true && typeof b.memberId === 'string');
}
