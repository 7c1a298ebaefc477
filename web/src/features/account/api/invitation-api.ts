// The calls of the invitation page: the invitation a token names, joining with the signed-in account, and
// the verification e-mail that joining may need first.
import { queryOptions } from '@tanstack/react-query';
import type { InvitationAnswer } from '../../../../../protocol/src/account';
import { api } from '../../../shared/api/api-client';

export function fetchInvitation(token: string, signal?: AbortSignal): Promise<InvitationAnswer> {
  return api.get<InvitationAnswer>('/invite/' + encodeURIComponent(token), { signal });
}

// The token is part of the key so that two invitations never share an answer; it is never logged or reported.
export const invitationQueryOptions = (token: string) =>
  queryOptions({
    queryKey: ['invite', token] as const,
    queryFn: ({ signal }) => fetchInvitation(token, signal),
    retry: false,
    staleTime: 0,
  });

export function acceptInviteAsSelf(token: string): Promise<unknown> {
  return api.post('/auth/accept-invite-as-self', { token });
}

export function resendVerification(): Promise<unknown> {
  return api.post('/auth/resend-verification');
}
