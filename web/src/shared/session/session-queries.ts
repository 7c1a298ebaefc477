import { queryOptions, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import type { AuthConfig, MeAnswer, RegistrationOpen } from '../../../../protocol/src/api';
import { api, ApiError } from '../api/api-client';

export const ME_KEY = ['me'] as const;
export const AUTH_CONFIG_KEY = ['auth-config'] as const;
export const REGISTRATION_OPEN_KEY = ['registration-open'] as const;

/** The signed-in user's record; null when the server says nobody is signed in. */
export async function getMe(): Promise<MeAnswer | null> {
  try {
    return await api.get<MeAnswer>('/me');
  } catch (err) {
    if (err instanceof ApiError && err.status === 401) return null;
    throw err;
  }
}

export const meQuery = () => queryOptions({ queryKey: ME_KEY, queryFn: getMe, staleTime: 60 * 1000, retry: false });

export const authConfigQuery = () =>
  queryOptions({ queryKey: AUTH_CONFIG_KEY, queryFn: () => api.get<AuthConfig>('/auth/config'), staleTime: 60 * 1000, retry: false });

/** Open when the server says so and sign-in is not device-only. */
export async function registrationOpen(client: QueryClient): Promise<{ open: boolean }> {
  const [answer, config] = await Promise.all([
    api.get<RegistrationOpen>('/auth/registration-open'),
    client.fetchQuery(authConfigQuery()).catch(() => null),
  ]);
  return { open: answer.open === true && config?.mode !== 'vellicor' };
}

export const registrationOpenQuery = (client: QueryClient) =>
  queryOptions({ queryKey: REGISTRATION_OPEN_KEY, queryFn: () => registrationOpen(client), staleTime: 5 * 60 * 1000, retry: false });

export function useMe() {
  return useQuery(meQuery());
}

export function useIsSpectator(): boolean {
  return useMe().data?.spectator === true;
}

export function useAuthConfig() {
  return useQuery(authConfigQuery());
}

export function useRegistrationOpen() {
  return useQuery(registrationOpenQuery(useQueryClient()));
}

export function useDeviceOnlyAuth(): boolean {
  return useAuthConfig().data?.mode === 'vellicor';
}
