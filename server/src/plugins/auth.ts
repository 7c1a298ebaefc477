import type { FastifyRequest } from 'fastify';
import fp from 'fastify-plugin';
import { memberOf, requirePrincipal, type MemberPrincipal, type Principal } from '../services/principal.js';

/**
 * Who may call a route, declared by every API route as `config.auth`:
 * - "none": anyone (sign-in, sign-up, public configuration, test controls);
 * - "user": a valid session (bearer token or cookie), as `req.principal`;
 * - "member": a valid session and its member of the current workspace, as
 *   `req.principal` and `req.member`.
 */
export type AuthMode = 'none' | 'user' | 'member';

declare module 'fastify' {
  interface FastifyContextConfig {
    auth?: AuthMode;
  }
  interface FastifyRequest {
    /** The signed-in user; only on routes with `config.auth` "user" or "member". */
    readonly principal: Principal;
    /** The signed-in user's member of the current workspace; only on routes with `config.auth` "member". */
    readonly member: MemberPrincipal;
  }
}

/**
 * Checks the session before any route schema runs, so a request without a
 * valid session is answered 401 `unauthenticated` whatever else is wrong with
 * it (a stale session cookie is cleared on that answer), and one whose user
 * has no workspace left 403 `no_workspace_selected`. A route under "/api"
 * that does not say who may call it is refused when the app is built.
 */
export default fp(
  async (app) => {
    const principals = new WeakMap<FastifyRequest, Principal>();
    const members = new WeakMap<FastifyRequest, MemberPrincipal>();

    const read = <T>(store: WeakMap<FastifyRequest, T>, what: string) =>
      function (this: FastifyRequest): T {
        const v = store.get(this);
        if (!v) throw new Error(`${this.method} ${this.routeOptions.url} reads ${what} without asking for it in config.auth`);
        return v;
      };
    app.decorateRequest('principal', { getter: read(principals, 'the signed-in user') });
    app.decorateRequest('member', { getter: read(members, 'the signed-in member') });

    app.addHook('onRoute', (route) => {
      const url = route.url ?? route.path;
      if (url.startsWith('/api/') && !route.config?.auth) {
        throw new Error(`${String(route.method)} ${url} does not say who may call it (config.auth)`);
      }
    });

    app.addHook('preValidation', async (req, reply) => {
      const mode = req.routeOptions.config.auth ?? 'none';
      if (mode === 'none') return;
      const p = requirePrincipal(app.db, req, reply, app.clock());
      principals.set(req, p);
      if (mode === 'member') members.set(req, memberOf(app.db, p));
    });
  },
  { name: 'auth', dependencies: ['db', 'context'] },
);
