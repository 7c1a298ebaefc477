import type { FastifyInstance } from 'fastify';
import type { BotSource, ListenMode } from '@tidewren/protocol/src/agents.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { colorFor } from './accounts.js';
import { DEFAULT_BOT_BUDGET_USD, freeAgentHandle, linkedBotOf, runStateOf, type LinkedBotRow } from './agents.js';
import type { MemberPrincipal, MemberRow } from './principal.js';

/**
 * Bots brought into a team from their owner's bot computers. The bot
 * computers are a local stand-in for the bot platform (`bot_computers` and
 * `bot_computer_bots`): nothing here leaves the server.
 *
 * Who may do what: any member reads the list; writers (no guests) link their
 * own bots; the owner changes a bot's answer mode and budget; the owner or an
 * admin removes it from the team.
 */

/** The user's bot computers with their bots, and whether each is linked into this team. */
export function botSources(app: FastifyInstance, who: MemberPrincipal): BotSource[] {
  const computers = app.db
    .prepare('SELECT id, name, run_state FROM bot_computers WHERE owner_user_id = ? ORDER BY created_at, rowid')
    .all(who.user.id) as { id: string; name: string; run_state: string }[];
  const bots = app.db.prepare(
    `SELECT b.id, b.name, EXISTS (SELECT 1 FROM linked_bots l WHERE l.bot_id = b.id AND l.workspace_id = ? AND l.unlinked_at IS NULL) AS linked
       FROM bot_computer_bots b WHERE b.computer_id = ? AND b.deleted_at IS NULL ORDER BY b.created_at, b.rowid`,
  );
  return computers.map((c) => ({
    botWorkspaceId: c.id,
    name: c.name,
    runState: runStateOf(c.run_state),
    bots: (bots.all(who.workspaceId, c.id) as { id: string; name: string; linked: number }[]).map((b) => ({ botId: b.id, name: b.name, linkedInTeam: b.linked === 1 })),
  }));
}

export function requireBotWriter(who: MemberPrincipal): void {
  if (who.member.role === 'guest') fail(403, 'forbidden');
}

/** Dollars with at most two decimals, from 0 to 1 000 000; null is unlimited. */
export function checkBudget(v: number | null | undefined): void {
  if (v === undefined || v === null) return;
  if (!Number.isFinite(v) || v < 0 || v > 1_000_000 || Math.abs(Math.round(v * 100) - v * 100) > 1e-6) fail(400, 'invalid_request', { detail: 'budgetUsdMonth' });
}

/**
 * Links one of the viewer's own bots into the current team as an agent
 * member. A bot linked before and removed comes back as the same member, so
 * its history stays with it.
 */
export function linkBot(
  app: FastifyInstance,
  who: MemberPrincipal,
  input: { botWorkspaceId: string; botId: string; listen: ListenMode; budgetUsdMonth?: number | null },
): string {
  requireBotWriter(who);
  checkBudget(input.budgetUsdMonth);
  const db = app.db;
  const bot = db
    .prepare(
      `SELECT b.id, b.name FROM bot_computer_bots b JOIN bot_computers c ON c.id = b.computer_id
        WHERE b.id = ? AND c.id = ? AND c.owner_user_id = ? AND b.deleted_at IS NULL`,
    )
    .get(input.botId, input.botWorkspaceId, who.user.id) as { id: string; name: string } | undefined;
  if (!bot) return fail(404, 'bot_not_found');
  const earlier = db.prepare('SELECT * FROM linked_bots WHERE workspace_id = ? AND bot_id = ?').get(who.workspaceId, bot.id) as LinkedBotRow | undefined;
  if (earlier && earlier.unlinked_at === null) return fail(409, 'already_linked');
  const budget = input.budgetUsdMonth === undefined ? DEFAULT_BOT_BUDGET_USD : input.budgetUsdMonth;
  const now = app.clock();
  return db.transaction(() => {
    if (earlier) {
      db.prepare('UPDATE members SET removed_at = NULL, name = ? WHERE id = ?').run(bot.name, earlier.agent_member_id);
      db.prepare('UPDATE linked_bots SET owner_user_id = ?, computer_id = ?, listen = ?, budget_usd_month = ?, linked_at = ?, unlinked_at = NULL WHERE agent_member_id = ?').run(
        who.user.id,
        input.botWorkspaceId,
        input.listen,
        budget,
        now,
        earlier.agent_member_id,
      );
      return earlier.agent_member_id;
    }
    const memberId = newId('mem');
    const handle = freeAgentHandle(db, who.workspaceId, bot.name);
    db.prepare(
      `INSERT INTO members (id, workspace_id, kind, role, name, handle, title, avatar_color, agent_id, agent_status, agent_config_json, created_at)
       VALUES (?, ?, 'agent', 'member', ?, ?, 'Bot', ?, ?, 'idle', '{}', ?)`,
    ).run(memberId, who.workspaceId, bot.name, handle, colorFor(handle), newId('a'), now);
    db.prepare(
      'INSERT INTO linked_bots (agent_member_id, workspace_id, owner_user_id, computer_id, bot_id, listen, budget_usd_month, linked_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    ).run(memberId, who.workspaceId, who.user.id, input.botWorkspaceId, bot.id, input.listen, budget, now);
    return memberId;
  })();
}

/** The linked bot of the viewer's team with this agent id; others answer 404. */
export function findLinkedBot(app: FastifyInstance, who: MemberPrincipal, agentId: string): { member: MemberRow; link: LinkedBotRow } {
  const member = app.db
    .prepare("SELECT * FROM members WHERE workspace_id = ? AND kind = 'agent' AND removed_at IS NULL AND (agent_id = ? OR id = ?)")
    .get(who.workspaceId, agentId, agentId) as MemberRow | undefined;
  const link = member ? linkedBotOf(app.db, member.id) : null;
  if (!member || !link) return fail(404, 'not_found');
  return { member, link };
}

export function changeLinkedBot(app: FastifyInstance, who: MemberPrincipal, agentId: string, input: { listen?: ListenMode; budgetUsdMonth?: number | null }): string {
  requireBotWriter(who);
  const { member, link } = findLinkedBot(app, who, agentId);
  if (link.owner_user_id !== who.user.id) return fail(403, 'not_agent_owner');
  checkBudget(input.budgetUsdMonth);
  app.db
    .prepare('UPDATE linked_bots SET listen = ?, budget_usd_month = ? WHERE agent_member_id = ?')
    .run(input.listen ?? link.listen, input.budgetUsdMonth === undefined ? link.budget_usd_month : input.budgetUsdMonth, member.id);
  return member.id;
}

/** Removes the bot from the team; its messages stay. */
export function unlinkBot(app: FastifyInstance, who: MemberPrincipal, agentId: string): void {
  requireBotWriter(who);
  const { member, link } = findLinkedBot(app, who, agentId);
  if (link.owner_user_id !== who.user.id && who.member.role !== 'admin') fail(403, 'not_agent_owner');
  const now = app.clock();
  app.db.transaction(() => {
    app.db.prepare('UPDATE linked_bots SET unlinked_at = ? WHERE agent_member_id = ?').run(now, member.id);
    app.db.prepare('UPDATE members SET removed_at = ? WHERE id = ?').run(now, member.id);
  })();
}
