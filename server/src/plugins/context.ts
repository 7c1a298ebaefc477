import fp from 'fastify-plugin';
import type { ResolvedOptions } from '../options.js';
import { LoginFlows } from '../services/login-flows.js';
import { PasswordCheck } from '../services/password-check.js';

export interface TestControls {
  /** Added to every API answer, in ms. */
  delayMs: number;
  /** Injected failures: the next `times` requests whose path starts with `path` answer `status` and `code`. */
  failures: { method: string | null; path: string; status: number; code: string; times: number }[];
  /** False makes the moderation endpoints answer 404, as a server without moderation does. */
  moderation: boolean;
  linkPreviews: boolean;
  translation: 'ok' | 'busy' | 'credit' | 'unavailable';
  registrationOpen: boolean;
  /** Replaces members of the sign-in configuration; null makes "/auth/config" answer 404. */
  authConfig: Record<string, unknown> | null;
  /** The release manifest the shell's update server offers, or null for none; a reset keeps it. */
  updateOffer: Record<string, unknown> | null;
}

declare module 'fastify' {
  interface FastifyInstance {
    settings: ResolvedOptions;
    clock: () => number;
    controls: TestControls;
    /** Sign-in attempts that finish in a browser (device and provider flows). */
    loginFlows: LoginFlows;
    /** The account's own password where it confirms a change; misses are counted across every such route. */
    passwordCheck: PasswordCheck;
  }
}

/** Decorates the app with its resolved options, its clock, the switches that test mode may turn, and the sign-in state it keeps in memory. */
export default fp<{ options: ResolvedOptions }>(
  async (app, { options }) => {
    app.decorate('settings', options);
    app.decorate('clock', options.clock);
    app.decorate('controls', {
      delayMs: 0,
      failures: [],
      moderation: true,
      linkPreviews: true,
      translation: 'ok',
      registrationOpen: true,
      authConfig: {},
      updateOffer: null,
    } satisfies TestControls);
    app.decorate('messageListeners', []);
    app.decorate('loginFlows', new LoginFlows(options.clock));
    app.decorate('passwordCheck', new PasswordCheck(options.clock, options.failureMemory));
  },
  { name: 'context' },
);
