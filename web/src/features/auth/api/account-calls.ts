// The account calls: sign-in, sign-up, invitation with a new account, password reset, sign-out.
import type { SessionAnswer, SignupAnswer } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';
import { sessionMode } from '../../../shared/api/server-origin';
import { tokenStore } from '../../../shared/api/token-store';

export const SESSION_TOKEN_MISSING = 'session_token_missing';

/**
 * Finishes every call that opens a session: a cookie session keeps no token;
 * a token session without a token in the reply has failed, whatever the
 * status said.
 */
export function sessionFromLogin<T extends Partial<SessionAnswer>>(reply: T): T {
  if (sessionMode() === 'cookie') {
    tokenStore.clear();
    return reply;
  }
  const token = reply?.sessionToken;
  if (typeof token !== 'string' || token === '') throw new Error(SESSION_TOKEN_MISSING);
  tokenStore.set(token);
  return reply;
}

export async function login(email: string, password: string): Promise<SessionAnswer> {
  return sessionFromLogin(await api.post<SessionAnswer>('/auth/login', { email, password, session: sessionMode() }));
}

export async function signup(fields: Record<string, unknown>): Promise<SignupAnswer> {
  return sessionFromLogin(await api.post<SignupAnswer>('/auth/signup', { ...fields, session: sessionMode() }));
}

export async function registerAccount(fields: Record<string, unknown>): Promise<SignupAnswer> {
  return sessionFromLogin(await api.post<SignupAnswer>('/auth/register', { ...fields, session: sessionMode() }));
}

/** Joins a team by invitation with a new account, which is signed in as sign-up would be. */
export async function acceptInviteWithAccount(fields: { token: string; email: string; name: string; handle: string; password: string }): Promise<SignupAnswer> {
  return sessionFromLogin(await api.post<SignupAnswer>('/auth/accept-invite', { ...fields, session: sessionMode() }));
}

export async function requestPasswordReset(email: string): Promise<void> {
  await api.post('/auth/request-reset', { email });
}

export async function resetPassword(token: string, password: string): Promise<void> {
  await api.post('/auth/reset-password', { token, password });
}

/** Ends the server's session of this device. */
export function logOut(): Promise<unknown> {
  return api.post('/auth/logout');
}
