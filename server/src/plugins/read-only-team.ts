import type { FastifyRequest } from 'fastify';
import fp from 'fastify-plugin';
import { fail } from '../lib/errors.js';
import { isReadOnly } from '../services/billing.js';

/**
 * Changes a member may still make in a read-only team: their own reading
 * state and preferences, reading aids, safety (blocks and reports), and the
 * pricing look-up of a bot workspace. Everything else a member writes is the
 * team's content and waits for a subscription.
 */
const OPEN_IN_READ_ONLY_TEAM = new Set([
  'POST /api/conversations/:id/read',
  'POST /api/conversations/:id/mute',
  'POST /api/conversations/:id/typing',
  'POST /api/messages/:id/unread-from',
  'POST /api/messages/:id/translate',
  'POST /api/notifications/:id/read',
  'POST /api/notifications/read-all',
  'POST /api/notifications/read-by-conversation',
  'POST /api/blocks',
  'DELETE /api/blocks/:memberId',
  'POST /api/messages/:id/report',
  'POST /api/members/:id/report',
  'POST /api/reports/:id/resolve',
  'POST /api/me/vellicor/workspaces/quote',
]);

/** The team's own settings (name, mission, agent budget) are named by id rather than by the current team. */
const TEAM_SETTINGS = 'PATCH /api/workspaces/:id';

const READS = new Set(['GET', 'HEAD', 'OPTIONS']);

/**
 * A team whose trial, grace period or plan is over can be read but not
 * changed: its members' writes to its content are refused 403
 * `team_read_only`, whatever route they reach. Reading, signing in, the
 * account's own profile, member roles (someone must be able to become the
 * admin who subscribes), billing and the subscription stay open. Runs after
 * the session check, before any route schema.
 */
export default fp(
  async (app) => {
    const teamOf = (req: FastifyRequest): string | null => {
      const route = `${req.method} ${req.routeOptions.url ?? ''}`;
      if (OPEN_IN_READ_ONLY_TEAM.has(route)) return null;
      const mode = req.routeOptions.config.auth;
      if (mode === 'member') return req.member.workspaceId;
      if (mode === 'user' && route === TEAM_SETTINGS) {
        const id = (req.params as { id?: unknown }).id;
        if (typeof id !== 'string') return null;
        // Only a team the caller belongs to; the route itself answers for any other id.
        const belongs = app.db.prepare('SELECT 1 FROM members WHERE workspace_id = ? AND user_id = ? AND removed_at IS NULL').get(id, req.principal.user.id);
        return belongs ? id : null;
      }
      return null;
    };

    app.addHook('preValidation', async (req) => {
      if (!app.settings.billingEnabled || READS.has(req.method)) return;
      const team = teamOf(req);
      if (team !== null && isReadOnly(app.db, team, app.clock())) fail(403, 'team_read_only');
    });
  },
  { name: 'read-only-team', dependencies: ['auth', 'db', 'context'] },
);
