import type { AuthConfig } from '../../../../protocol/src/api';
import { ApiError } from '../../shared/api/api-client';

export type AuthMode = 'local' | 'vellicor' | 'local+vellicor' | 'pending' | 'unreachable';

export interface AuthConfigState {
  data?: Partial<AuthConfig> | undefined;
  isPending: boolean;
  error?: unknown;
}

/** The sign-in offered, from the state of the sign-in configuration query. */
export function authModeOf(query: AuthConfigState): AuthMode {
  const config = query.data;
  if (config) {
    if (config.localAccount === true) return 'local';
    if (config.mode === 'vellicor') return 'vellicor';
    if (config.vellicorLogin === true) return 'local+vellicor';
    return 'local';
  }
  if (query.isPending) return 'pending';
  if (query.error instanceof ApiError && query.error.status === 404) return 'local';
  return 'unreachable';
}
