// The server calls of agents and linked bots, their cached queries and hooks.
import { infiniteQueryOptions, queryOptions, useInfiniteQuery, useQuery, type QueryClient } from '@tanstack/react-query';
import type {
  AgentDetail,
  AgentPatchBody,
  AgentRunsPage,
  AgentsAnswer,
  BotSourcesAnswer,
  LinkBotBody,
  LinkedBotPatchAnswer,
  LinkedBotPatchBody,
} from '../../../../../protocol/src/agents';
import { api } from '../../../shared/api/api-client';
import { useMe } from '../../../shared/session/session-queries';
import { orgQueryOptions } from '../../org';
import { conversationsKey } from '../../conversations';
import { membersKey } from '../../../shared/member-directory/members-query';
import { canManageBots } from '../../../shared/session/roles';
import { ALL_LINKED_BOTS, fetchLinkedBots, linkedBotsQueryOptions } from '../../../shared/session/linked-bots';

export { ALL_LINKED_BOTS, fetchLinkedBots, linkedBotsQueryOptions };

const enc = encodeURIComponent;

export function fetchAgents(signal?: AbortSignal): Promise<AgentsAnswer> {
  return api.get<AgentsAnswer>('/agents', { signal });
}

export function fetchAgent(id: string, signal?: AbortSignal): Promise<AgentDetail> {
  return api.get<AgentDetail>(`/agents/${enc(id)}`, { signal });
}

export function fetchAgentRuns(id: string, cursor: string, signal?: AbortSignal): Promise<AgentRunsPage> {
  return api.get<AgentRunsPage>(`/agents/${enc(id)}/runs?cursor=${enc(cursor)}`, { signal });
}

export function patchAgent(id: string, body: AgentPatchBody): Promise<unknown> {
  return api.patch(`/agents/${enc(id)}`, body);
}

export function fetchBotSources(signal?: AbortSignal): Promise<BotSourcesAnswer> {
  return api.get<BotSourcesAnswer>('/me/vellicor/bot-sources', { signal });
}

export function postLinkBot(body: LinkBotBody): Promise<unknown> {
  return api.post('/vellicor-bots', body);
}

export function patchLinkedBot(agentId: string, body: LinkedBotPatchBody): Promise<LinkedBotPatchAnswer> {
  return api.patch<LinkedBotPatchAnswer>(`/vellicor-bots/${enc(agentId)}`, body);
}

export function deleteLinkedBot(agentId: string): Promise<unknown> {
  return api.del(`/vellicor-bots/${enc(agentId)}`);
}

export const agentsQueryOptions = () =>
  queryOptions({ queryKey: ['agents'] as const, queryFn: ({ signal }) => fetchAgents(signal), staleTime: 10_000 });

export const agentQueryOptions = (id: string | undefined) =>
  queryOptions({
    queryKey: ['agent', id ?? ''] as const,
    queryFn: ({ signal }) => fetchAgent(id!, signal),
    enabled: !!id,
    staleTime: 10_000,
  });

/** Older runs than the detail's own, page by page from its cursor (kept under the agent's key). */
export const agentRunsQueryOptions = (id: string, firstCursor: string | null) =>
  infiniteQueryOptions({
    queryKey: ['agent', id, 'runs', firstCursor] as const,
    queryFn: ({ pageParam, signal }) => fetchAgentRuns(id, pageParam, signal),
    initialPageParam: firstCursor ?? '',
    getNextPageParam: (last: AgentRunsPage) => (last.nextCursor ? last.nextCursor : undefined),
    enabled: false,
  });

export const botSourcesQueryOptions = (userId: string | undefined, workspaceId: string | undefined) =>
  queryOptions({
    queryKey: ['bot-sources', userId ?? '', workspaceId ?? ''] as const,
    queryFn: ({ signal }) => fetchBotSources(signal),
    enabled: !!userId && !!workspaceId,
    refetchOnWindowFocus: 'always',
    retry: false,
    staleTime: 0,
  });

export function useAgents() {
  return useQuery(agentsQueryOptions());
}

export function useAgent(id: string | undefined) {
  return useQuery(agentQueryOptions(id));
}

export function useOlderRuns(id: string, firstCursor: string | null) {
  return useInfiniteQuery(agentRunsQueryOptions(id, firstCursor));
}

export function useLinkedBots() {
  const me = useMe().data;
  return useQuery(linkedBotsQueryOptions(me?.user.id, me?.workspaceId));
}

export function useBotSources() {
  const me = useMe().data;
  return useQuery(botSourcesQueryOptions(me?.user.id, me?.workspaceId));
}

/**
 * The linked bot behind a team member, when the member is one. Without a member nothing is shown, so the
 * list is neither read nor kept fresh (the details panel stays mounted while closed).
 */
export function useLinkedBotOf(memberId: string | null | undefined) {
  const me = useMe().data;
  const options = linkedBotsQueryOptions(me?.user.id, me?.workspaceId);
  const bots = useQuery({ ...options, enabled: !!memberId && options.enabled }).data?.items;
  return memberId ? bots?.find((b) => b.memberId === memberId) : undefined;
}

export function useCanManageBots(): boolean {
  return canManageBots(useMe().data);
}

/** What linking a bot changes: its lists, the people and conversations, and the org chart. */
export async function invalidateAfterLink(client: QueryClient, userId: string | undefined, workspaceId: string | undefined): Promise<void> {
  await client.invalidateQueries({ queryKey: linkedBotsQueryOptions(userId, workspaceId).queryKey });
  await client.invalidateQueries({ queryKey: botSourcesQueryOptions(userId, workspaceId).queryKey });
  await client.invalidateQueries({ queryKey: membersKey });
  await client.invalidateQueries({ queryKey: agentsQueryOptions().queryKey });
  await client.invalidateQueries({ queryKey: conversationsKey });
  await client.invalidateQueries({ queryKey: orgQueryOptions().queryKey });
}
