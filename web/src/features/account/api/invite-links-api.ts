// Invitations an admin hands out: links anyone may open (listed, created, revoked) and e-mail invitations.
import { queryOptions } from '@tanstack/react-query';
import type { EmailInviteAnswer, InviteLinkCreated, InviteLinkList } from '../../../../../protocol/src/account';
import { api } from '../../../shared/api/api-client';

export function fetchInviteLinks(signal?: AbortSignal): Promise<InviteLinkList> {
  return api.get<InviteLinkList>('/auth/invite-links', { signal });
}

export const inviteLinksQueryOptions = (enabled: boolean) =>
  queryOptions({
    queryKey: ['invite-links'] as const,
    queryFn: ({ signal }) => fetchInviteLinks(signal),
    enabled,
    retry: false,
  });

export function createInviteLink(): Promise<InviteLinkCreated> {
  return api.post<InviteLinkCreated>('/auth/invite-links', {});
}

export function revokeInviteLink(id: string): Promise<unknown> {
  return api.del('/auth/invite-links/' + encodeURIComponent(id));
}

export function sendEmailInvite(email: string): Promise<EmailInviteAnswer> {
  return api.post<EmailInviteAnswer>('/auth/invite', { email });
}
