import type { QueryClient } from '@tanstack/react-query';
import { meQueryOptions } from '../../shared/session/session-queries';
import { sessionFromLogin } from './api/account-calls';

/**
 * Keeps the session of a device or provider sign-in the same way the password
 * sign-in does (a token session without a token fails with
 * "session_token_missing"), then refetches the user record. Answers the
 * workspace the reply named, or null.
 */
export async function finishSignIn(client: QueryClient, reply: { sessionToken?: string | undefined; workspaceId?: string | null | undefined }): Promise<string | null> {
  sessionFromLogin(reply);
  await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
  return typeof reply.workspaceId === 'string' && reply.workspaceId !== '' ? reply.workspaceId : null;
}

/** Where a finished device or provider sign-in leads. */
export function afterSignInPath(next: string | null, workspaceId: string | null): string {
  return next ?? (workspaceId ? '/' : '/new-team');
}
