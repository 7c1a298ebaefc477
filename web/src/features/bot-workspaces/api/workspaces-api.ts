// The bot-workspace calls under "/me/vellicor/" and their cached queries.
import { queryOptions, type QueryClient } from '@tanstack/react-query';
import type { BotWorkspace, ResizeAnswer, RunMode, WalletBalance, WorkspaceOptions, WorkspaceQuote, WorkspaceSpec } from '../../../../../protocol/src/billing';
import { api } from '../../../shared/api/api-client';
import { ALL_LINKED_BOTS } from '../../../shared/session/linked-bots';

const BASE = '/me/vellicor/workspaces';
const enc = encodeURIComponent;
const workspacePath = (id: string) => `${BASE}/${enc(id)}`;
const botPath = (workspaceId: string, botId: string) => `${workspacePath(workspaceId)}/bots/${enc(botId)}`;

export const fetchWorkspaces = (signal?: AbortSignal) => api.get<BotWorkspace[]>(BASE, { signal });
export const fetchOptions = (signal?: AbortSignal) => api.get<WorkspaceOptions>('/me/vellicor/workspace-options', { signal });
export const fetchBalance = (signal?: AbortSignal) => api.get<WalletBalance>('/me/vellicor/balance', { signal });
export const postQuote = (spec: WorkspaceSpec) => api.post<WorkspaceQuote>(`${BASE}/quote`, spec);
export const postWorkspace = (spec: WorkspaceSpec, name: string, runMode: RunMode) => api.post<BotWorkspace>(BASE, { ...spec, name: name.trim(), runMode });
export const patchWorkspace = (id: string, body: { runMode: RunMode } | { idleMinutes: number } | { name: string }) => api.patch(workspacePath(id), body);
export const postResize = (id: string, spec: WorkspaceSpec) => api.post<ResizeAnswer>(`${workspacePath(id)}/resize`, spec);
export const deleteWorkspace = (id: string) => api.del(workspacePath(id));
export const postBot = (workspaceId: string, name: string, model: string) => api.post(`${workspacePath(workspaceId)}/bots`, { name: name.trim(), model });
export const patchBot = (workspaceId: string, botId: string, name: string) => api.patch(botPath(workspaceId, botId), { name: name.trim() });
export const deleteBot = (workspaceId: string, botId: string) => api.del(botPath(workspaceId, botId));

/** Only for a writer with a user id and a current team. */
export const workspacesQueryOptions = (userId: string, teamId: string, enabled: boolean) =>
  queryOptions({
    queryKey: ['workspaces', userId, teamId] as const,
    queryFn: ({ signal }) => fetchWorkspaces(signal),
    enabled,
    refetchInterval: 10_000,
    staleTime: 5000,
  });

export const workspaceOptionsQueryOptions = (userId: string, teamId: string, enabled: boolean) =>
  queryOptions({
    queryKey: ['workspace-options', userId, teamId] as const,
    queryFn: ({ signal }) => fetchOptions(signal),
    enabled,
    staleTime: 60_000,
    retry: false,
  });

export const balanceQueryOptions = (userId: string, teamId: string, enabled: boolean) =>
  queryOptions({
    queryKey: ['balance', userId, teamId] as const,
    queryFn: ({ signal }) => fetchBalance(signal),
    enabled,
    refetchInterval: 30_000,
    staleTime: 15_000,
    retry: false,
  });

/** After any change of a workspace or its bots: the lists that show them are read again. */
export function invalidateWorkspaces(client: QueryClient): Promise<void> {
  return Promise.all([
    client.invalidateQueries({ queryKey: ['workspaces'] }),
    client.invalidateQueries({ queryKey: ['bot-sources'] }),
    client.invalidateQueries(ALL_LINKED_BOTS),
  ]).then(() => undefined);
}
