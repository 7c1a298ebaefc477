// The workspace settings' calls: the mission and the monthly budget, the members with their roles, and the
// pending e-mail invitations. Their query keys are written here only.
import { queryOptions } from '@tanstack/react-query';
import type { EmailInviteAnswer, PendingInviteList, WorkspaceMembersAnswer } from '../../../../../protocol/src/account';
import { api } from '../../../shared/api/api-client';

const enc = encodeURIComponent;

/** Saves the mission or the monthly budget in dollars (null: unlimited). */
export function updateWorkspace(workspaceId: string, changes: { mission: string } | { budgetUsdMonth: number | null }): Promise<unknown> {
  return api.patch('/workspaces/' + enc(workspaceId), changes);
}

export function fetchWorkspaceMembers(workspaceId: string, signal?: AbortSignal): Promise<WorkspaceMembersAnswer> {
  return api.get<WorkspaceMembersAnswer>('/workspaces/' + enc(workspaceId) + '/members', { signal });
}

export const workspaceMembersQueryOptions = (workspaceId: string) =>
  queryOptions({
    queryKey: ['workspace-members', workspaceId] as const,
    queryFn: ({ signal }) => fetchWorkspaceMembers(workspaceId, signal),
    staleTime: 15_000,
  });

export function setWorkspaceRole(workspaceId: string, userId: string, role: string): Promise<unknown> {
  return api.patch('/workspaces/' + enc(workspaceId) + '/members/' + enc(userId), { role });
}

export function removeWorkspaceMember(workspaceId: string, userId: string): Promise<unknown> {
  return api.del('/workspaces/' + enc(workspaceId) + '/members/' + enc(userId));
}

export function fetchPendingInvites(signal?: AbortSignal): Promise<PendingInviteList> {
  return api.get<PendingInviteList>('/auth/invites', { signal });
}

export const invitesQueryOptions = () =>
  queryOptions({ queryKey: ['invites'] as const, queryFn: ({ signal }) => fetchPendingInvites(signal), staleTime: 15_000 });

export function resendInvite(inviteId: string): Promise<EmailInviteAnswer> {
  return api.post<EmailInviteAnswer>('/auth/invites/' + enc(inviteId) + '/resend');
}

export function revokeInvite(inviteId: string): Promise<unknown> {
  return api.del('/auth/invites/' + enc(inviteId));
}
