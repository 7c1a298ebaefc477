// The two-step getting-started checklist: invite a teammate, send a first message.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';
import type { AgentSummary } from '../../../../protocol/src/agents';
import type { ConversationList, MeAnswer, MemberDirectory, Message } from '../../../../protocol/src/api';
import { useMe } from '../../shared/session/session-queries';
import { agentsQueryOptions } from '../agents';
import { useConversationListAnswer, useConversationListLoaded, useMessagesAnswer } from '../conversations';
import { useMembers } from '../../shared/member-directory/members-query';
import { setDismissed, useDismissedFlag } from './dismissed-flag';

export type OnboardingStepId = 'invite' | 'message';

export interface OnboardingStep {
  id: OnboardingStepId;
  done: boolean;
}

export interface OnboardingState {
  ready: boolean;
  steps: OnboardingStep[];
  doneCount: number;
  complete: boolean;
  dismissed: boolean;
  dismiss: () => void;
  restore: () => void;
  agent: Pick<AgentSummary, 'handle' | 'name' | 'status'> | null;
  firstChannelId: string | null;
  canInvite: boolean;
}

/**
 * The steps from what is loaded: a second person in the directory completes "invite"; a message in the
 * channel from anyone who is not an agent (by the directory or the agents list) completes "message".
 */
export function onboardingSteps(
  directory: MemberDirectory | null | undefined,
  messages: readonly Message[],
  agentMemberIds: ReadonlySet<string> = new Set(),
): OnboardingStep[] {
  return stepsOf(directory, hasHumanMessage(messages, agentIdsOf(directory, agentMemberIds)));
}

function agentIdsOf(directory: MemberDirectory | null | undefined, agentMemberIds: Iterable<string>): Set<string> {
  const agents = new Set(agentMemberIds);
  for (const agent of directory?.agents ?? []) agents.add(agent.memberId);
  return agents;
}

function hasHumanMessage(messages: readonly Message[], agents: ReadonlySet<string>): boolean {
  return messages.some((m) => !agents.has(m.memberId));
}

function stepsOf(directory: MemberDirectory | null | undefined, humanMessage: boolean): OnboardingStep[] {
  const humans = directory?.humans?.length ?? 0;
  return [
    { id: 'invite', done: humans > 1 },
    { id: 'message', done: humanMessage },
  ];
}

export function isWorkspaceAdmin(me: MeAnswer | null | undefined): boolean {
  return !!me && me.workspaces?.find((w) => w.id === me.workspaceId)?.role === 'admin';
}

// The id, not the entry: the first channel is most often the open one, whose entry is new with each of its
// messages (its counters), and this runs in the open channel's screen and in the sidebar.
const firstChannelIdOf = (list: ConversationList) => list.conversations.find((c) => c.kind === 'channel')?.id ?? null;

/** The checklist for a channel (the given one, else the first channel of the list). */
export function useOnboarding(channelId?: string | null): OnboardingState {
  const me = useMe();
  const record = me.data ?? null;
  const agents = useQuery(agentsQueryOptions());
  const members = useMembers();
  // The first channel and whether the list is in, not the list: each new message rewrites the list, and
  // this runs inside the open channel's screen.
  const listLoaded = useConversationListLoaded();
  const firstChannelId = useConversationListAnswer(firstChannelIdOf).data ?? null;
  const shownId = channelId || firstChannelId;
  const workspaceId = record?.workspaceId;
  const flag = useDismissedFlag(workspaceId);

  const agentData = agents.data;
  // Whether someone other than an agent wrote in the channel, not the messages: this runs inside the open
  // channel's screen and the sidebar, which need not draw again with each message.
  const agentIds = useMemo(() => agentIdsOf(members.data, (agentData?.agents ?? []).map((a) => a.memberId)), [members.data, agentData]);
  const humanIn = useCallback((messages: readonly Message[]) => hasHumanMessage(messages, agentIds), [agentIds]);
  const humanMessage = useMessagesAnswer(shownId, humanIn);
  const steps = useMemo(() => stepsOf(members.data, humanMessage === true), [members.data, humanMessage]);
  const doneCount = steps.filter((s) => s.done).length;
  const messagesLoaded = !shownId || humanMessage !== undefined;
  const ready = record !== null && !me.isPending && agentData !== undefined && members.data !== undefined && listLoaded && messagesLoaded;
  const first = agentData?.agents?.[0];
  const agent = useMemo(() => (first ? { handle: first.handle, name: first.name, status: first.status } : null), [first]);

  const dismiss = useCallback(() => setDismissed(workspaceId, true), [workspaceId]);
  const restore = useCallback(() => setDismissed(workspaceId, false), [workspaceId]);
  const dismissed = flag || record?.spectator === true;
  const canInvite = isWorkspaceAdmin(record);

  // One object while nothing in it changes, so the card it is handed to need not draw again.
  return useMemo(
    () => ({
      ready,
      steps,
      doneCount,
      complete: doneCount === steps.length,
      dismissed,
      dismiss,
      restore,
      agent,
      firstChannelId,
      canInvite,
    }),
    [ready, steps, doneCount, dismissed, dismiss, restore, agent, firstChannelId, canInvite],
  );
}
