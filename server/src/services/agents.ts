import type Database from 'better-sqlite3';
import type { AgentConfig, AgentRun, LinkedBot, ListenMode, RunState } from '@tidewren/protocol/src/agents.js';
import { fail } from '../lib/errors.js';
import { iso } from '../lib/time.js';
import type { MemberPrincipal, MemberRow } from './principal.js';

/**
 * Agents as members of a workspace, their runs and spend, and the bots linked
 * into a team from their owner's bot computers. Money is in US dollars.
 */

/** Spend counted for a finished run that reported none (the platform's estimate). */
export const ESTIMATED_RUN_COST_USD = 0.01;
/** The monthly budget of a bot linked without one. */
export const DEFAULT_BOT_BUDGET_USD = 20;

export interface RunRow {
  id: string;
  workspace_id: string;
  agent_member_id: string;
  conversation_id: string | null;
  trigger: string;
  status: string;
  error_text: string | null;
  summary: string | null;
  trace_json: string | null;
  cost_usd: number | null;
  started_at: number;
  finished_at: number | null;
}

export interface LinkedBotRow {
  agent_member_id: string;
  workspace_id: string;
  owner_user_id: string;
  computer_id: string;
  bot_id: string;
  listen: ListenMode;
  budget_usd_month: number | null;
  linked_at: number;
  unlinked_at: number | null;
}

/** The run's cost as counted: what it reported, else the estimate once it finished. */
export const RUN_COST_SQL = `COALESCE(cost_usd, CASE WHEN finished_at IS NULL THEN 0 ELSE ${ESTIMATED_RUN_COST_USD} END)`;

export const agentIdOf = (m: MemberRow): string => m.agent_id ?? m.id;

/** The agent of the viewer's workspace with this agent id (or member id); others answer 404. */
export function findAgent(db: Database.Database, who: MemberPrincipal, id: string): MemberRow {
  const row = db
    .prepare("SELECT * FROM members WHERE workspace_id = ? AND kind = 'agent' AND removed_at IS NULL AND (agent_id = ? OR id = ?)")
    .get(who.workspaceId, id, id) as MemberRow | undefined;
  return row ?? fail(404, 'not_found');
}

export function workspaceAgents(db: Database.Database, workspaceId: string): MemberRow[] {
  return db
    .prepare("SELECT * FROM members WHERE workspace_id = ? AND kind = 'agent' AND removed_at IS NULL ORDER BY name COLLATE NOCASE, id")
    .all(workspaceId) as MemberRow[];
}

export function agentConfig(m: MemberRow): AgentConfig {
  if (!m.agent_config_json) return {};
  try {
    const v = JSON.parse(m.agent_config_json) as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as AgentConfig) : {};
  } catch {
    return {};
  }
}

export function toRun(r: RunRow): AgentRun {
  let trace: string[] = [];
  if (r.trace_json) {
    try {
      const v = JSON.parse(r.trace_json) as unknown;
      if (Array.isArray(v)) trace = v.filter((x): x is string => typeof x === 'string');
    } catch {
      trace = [];
    }
  }
  return {
    id: r.id,
    status: r.status,
    trigger: r.trigger,
    errorText: r.error_text,
    traceJson: trace,
    summary: r.summary,
    startedAt: iso(r.started_at),
    durationSec: r.finished_at === null ? null : Math.round((r.finished_at - r.started_at) / 100) / 10,
  };
}

/** Runs newest first; the cursor is "<startedAt>.<id>" of the last run of the previous page. */
export function runsPage(db: Database.Database, agentMemberId: string, cursor: string | null, limit: number): { runs: AgentRun[]; nextCursor: string | null } {
  let rows: RunRow[];
  if (cursor) {
    const m = /^([0-9]{1,16})\.([A-Za-z0-9_-]{1,64})$/.exec(cursor);
    if (!m) return fail(400, 'validation', { detail: 'cursor' });
    rows = db
      .prepare(
        `SELECT * FROM agent_runs WHERE agent_member_id = ? AND (started_at < ? OR (started_at = ? AND id < ?))
          ORDER BY started_at DESC, id DESC LIMIT ?`,
      )
      .all(agentMemberId, Number(m[1]), Number(m[1]), m[2], limit + 1) as RunRow[];
  } else {
    rows = db.prepare('SELECT * FROM agent_runs WHERE agent_member_id = ? ORDER BY started_at DESC, id DESC LIMIT ?').all(agentMemberId, limit + 1) as RunRow[];
  }
  const more = rows.length > limit;
  const page = rows.slice(0, limit);
  const last = page[page.length - 1];
  return { runs: page.map(toRun), nextCursor: more && last ? `${last.started_at}.${last.id}` : null };
}

/** The first millisecond of the UTC month of `now`. */
export function monthStart(now: number): number {
  const d = new Date(now);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1);
}

/** Spend of one agent since `since`. */
export function spendSince(db: Database.Database, agentMemberId: string, since: number): number {
  const v = db.prepare(`SELECT COALESCE(SUM(${RUN_COST_SQL}), 0) FROM agent_runs WHERE agent_member_id = ? AND started_at >= ?`).pluck().get(agentMemberId, since) as number;
  return roundUsd(v);
}

export const roundUsd = (v: number): number => Math.round(v * 1e6) / 1e6;

export function linkedBotOf(db: Database.Database, agentMemberId: string): LinkedBotRow | null {
  return (db.prepare('SELECT * FROM linked_bots WHERE agent_member_id = ? AND unlinked_at IS NULL').get(agentMemberId) as LinkedBotRow | undefined) ?? null;
}

/**
 * Refuses a direct conversation with a linked bot whose owner keeps its DMs to
 * themselves, unless the viewer is that owner (403 bot_dm_owner_only). Agents
 * that are not linked bots have no owner and are not held back here.
 */
export function requireBotDmAllowed(db: Database.Database, viewer: MemberPrincipal, member: MemberRow): void {
  if (member.kind !== 'agent') return;
  const link = linkedBotOf(db, member.id);
  if (!link || link.owner_user_id === viewer.user.id) return;
  if (agentConfig(member).dmPolicy !== 'team') fail(403, 'bot_dm_owner_only');
}

const RUN_STATES: readonly RunState[] = ['running', 'stopped', 'starting', 'stopping'];
export const runStateOf = (s: string | null | undefined): RunState => (RUN_STATES.includes(s as RunState) ? (s as RunState) : 'unknown');

/** Whether a bot's monthly spend reached its budget (a budget of 0 is reached at once). */
export const overBudget = (spent: number, budget: number | null): boolean => budget !== null && spent >= budget;

type LinkedJoin = LinkedBotRow & MemberRow & { bot_deleted_at: number | null; bot_exists: number | null; computer_state: string | null };

const LINKED_SELECT = `SELECT m.*, lb.*, b.deleted_at AS bot_deleted_at, b.id IS NOT NULL AS bot_exists, c.run_state AS computer_state
    FROM linked_bots lb JOIN members m ON m.id = lb.agent_member_id
    LEFT JOIN bot_computer_bots b ON b.id = lb.bot_id AND b.computer_id = lb.computer_id
    LEFT JOIN bot_computers c ON c.id = lb.computer_id`;

function toLinkedBot(db: Database.Database, viewer: MemberPrincipal, r: LinkedJoin, now: number): LinkedBot {
  const ownerIsMe = r.owner_user_id === viewer.user.id;
  const stale = !r.bot_exists || r.bot_deleted_at !== null;
  const policy = agentConfig(r).dmPolicy === 'team' ? 'team' : 'owner';
  return {
    agentId: agentIdOf(r),
    memberId: r.agent_member_id,
    name: r.name,
    handle: r.handle,
    listen: r.listen,
    budgetUsdMonth: r.budget_usd_month,
    spentUsdMonth: spendSince(db, r.agent_member_id, monthStart(now)),
    ownerIsMe,
    canDm: !stale && (ownerIsMe || policy === 'team'),
    stale,
    runState: stale ? 'unknown' : runStateOf(r.computer_state),
  };
}

/** The team's linked bots in the order they were linked. */
export function linkedBots(db: Database.Database, viewer: MemberPrincipal, now: number): LinkedBot[] {
  const rows = db
    .prepare(`${LINKED_SELECT} WHERE lb.workspace_id = ? AND lb.unlinked_at IS NULL AND m.removed_at IS NULL ORDER BY lb.linked_at, lb.rowid`)
    .all(viewer.workspaceId) as LinkedJoin[];
  return rows.map((r) => toLinkedBot(db, viewer, r, now));
}

export function linkedBot(db: Database.Database, viewer: MemberPrincipal, agentMemberId: string, now: number): LinkedBot {
  const r = db.prepare(`${LINKED_SELECT} WHERE lb.agent_member_id = ?`).get(agentMemberId) as LinkedJoin | undefined;
  return r ? toLinkedBot(db, viewer, r, now) : fail(404, 'not_found');
}

/** A handle for a new bot member: its name in lower case, letters and digits, unique in the workspace. */
export function freeAgentHandle(db: Database.Database, workspaceId: string, name: string): string {
  const base = (name.toLowerCase().normalize('NFKD').replace(/[^a-z0-9]+/g, '').slice(0, 24) || 'bot').padEnd(2, '0');
  const taken = db.prepare('SELECT 1 FROM members WHERE workspace_id = ? AND handle = ?');
  if (!taken.get(workspaceId, base)) return base;
  for (let i = 2; ; i++) {
    const h = `${base}${i}`;
    if (!taken.get(workspaceId, h)) return h;
  }
}
