import type { FastifyInstance } from 'fastify';
import type { AuthConfig } from '@tidewren/protocol/src/api.js';

/** The sign-in configuration the page reads; test mode may replace members of it. */
export function authConfig(app: FastifyInstance): AuthConfig {
  return {
    mode: 'local',
    localAccount: true,
    vellicorLogin: true,
    googleLogin: true,
    appleWebLogin: true,
    inviteLinks: true,
    memberPolicy: 'moderated',
    ...(app.controls.authConfig ?? {}),
  };
}
