import { queryOptions, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import type { AuthConfig, MeAnswer, RegistrationOpen } from '../../../../protocol/src/api';
import { api, ApiError } from '../api/api-client';

// The session's queries. Their keys are written here only: callers take them from the options
// (`meQueryOptions().queryKey`), so the cache layout has one source.

/** The signed-in user's record; null when the server says nobody is signed in. */
export async function getMe(): Promise<MeAnswer | null> {
  try {
    return await api.get<MeAnswer>('/me');
  } catch (err) {
    if (err instanceof ApiError && err.status === 401) return null;
    throw err;
  }
}

export const meQueryOptions = () => queryOptions({ queryKey: ['me'] as const, queryFn: getMe, staleTime: 60 * 1000, retry: false });

export const authConfigQueryOptions = () =>
  queryOptions({ queryKey: ['auth-config'] as const, queryFn: () => api.get<AuthConfig>('/auth/config'), staleTime: 60 * 1000, retry: false });

/** Open when the server says so and sign-in is not device-only. */
export async function registrationOpen(client: QueryClient): Promise<{ open: boolean }> {
  const [answer, config] = await Promise.all([
    api.get<RegistrationOpen>('/auth/registration-open'),
    client.fetchQuery(authConfigQueryOptions()).catch(() => null),
  ]);
  return { open: answer.open === true && config?.mode !== 'vellicor' };
}

export const registrationOpenQueryOptions = (client: QueryClient) =>
  queryOptions({ queryKey: ['registration-open'] as const, queryFn: () => registrationOpen(client), staleTime: 5 * 60 * 1000, retry: false });

export function useMe() {
  return useQuery(meQueryOptions());
}

export function useIsSpectator(): boolean {
  return useMe().data?.spectator === true;
}

export function useAuthConfig() {
  return useQuery(authConfigQueryOptions());
}

/** `wanted` false leaves the question unasked (a signed-in visitor's gates never read the answer). */
export function useRegistrationOpen(wanted = true) {
  return useQuery({ ...registrationOpenQueryOptions(useQueryClient()), enabled: wanted });
}

export function useDeviceOnlyAuth(): boolean {
  return useAuthConfig().data?.mode === 'vellicor';
}
