import type Database from 'better-sqlite3';
import type { AnalyticsAgent, AnalyticsAnswer } from '@tidewren/protocol/src/agents.js';
import { DAY_MS, iso, isoOrNull } from '../lib/time.js';
import { agentIdOf, linkedBotOf, monthStart, overBudget, roundUsd, RUN_COST_SQL, workspaceAgents } from './agents.js';
import { taskFigures } from './task-figures.js';

export const ANALYTICS_DAYS = [7, 30, 90] as const;
const utcDay = (ms: number): string => new Date(ms).toISOString().slice(0, 10);

/**
 * What the workspace's agents did over the last `days` UTC days (today
 * included): runs, failures, actions, messages and spend from the agents' own
 * records, task figures from the task board when it exists.
 */
export function analytics(db: Database.Database, workspaceId: string, days: number, now: number): AnalyticsAnswer {
  const today = Date.UTC(new Date(now).getUTCFullYear(), new Date(now).getUTCMonth(), new Date(now).getUTCDate());
  const since = today - (days - 1) * DAY_MS;
  const month = monthStart(now);
  const agents = workspaceAgents(db, workspaceId);
  const tasks = taskFigures(db, workspaceId, since);

  // Runs and actions are read agent by agent through their by-agent indexes: grouped for the
  // whole team in one query, the planner may walk every team's agents in those indexes.
  const runsOf = db.prepare(
    `SELECT trigger, COUNT(*) AS n, SUM(status = 'failed') AS failed, SUM(${RUN_COST_SQL}) AS cost
       FROM agent_runs WHERE agent_member_id = ? AND workspace_id = ? AND started_at >= ? GROUP BY trigger ORDER BY trigger`,
  );
  const costOf = db.prepare(`SELECT SUM(${RUN_COST_SQL}) FROM agent_runs WHERE agent_member_id = ? AND workspace_id = ? AND started_at >= ?`).pluck();
  const lastRunOf = db.prepare('SELECT MAX(started_at) FROM agent_runs WHERE agent_member_id = ? AND workspace_id = ?').pluck();
  const countBy = (sql: string, ...args: unknown[]) =>
    new Map((db.prepare(sql).all(...args) as { k: string; n: number }[]).map((r) => [r.k, r.n]));
  const actionsOf = db.prepare('SELECT COUNT(*) FROM agent_actions WHERE agent_member_id = ? AND workspace_id = ? AND created_at >= ?').pluck();
  const lastActionOf = db.prepare('SELECT MAX(created_at) FROM agent_actions WHERE agent_member_id = ? AND workspace_id = ?').pluck();
  const pending = countBy(
    "SELECT agent_member_id AS k, COUNT(*) AS n FROM approvals WHERE workspace_id = ? AND status = 'pending' AND (expires_at IS NULL OR expires_at > ?) GROUP BY agent_member_id",
    workspaceId,
    now,
  );
  const messagesOf = db.prepare('SELECT COUNT(*) FROM messages WHERE member_id = ? AND deleted_at IS NULL AND created_at >= ?').pluck();
  const lastMessageOf = db.prepare('SELECT MAX(created_at) FROM messages WHERE member_id = ?').pluck();

  let rangeCost = 0;
  let monthTotal = 0;
  let totalRuns = 0;
  let totalFailed = 0;
  let totalActions = 0;
  const out: AnalyticsAgent[] = agents.map((a) => {
    const mine = runsOf.all(a.id, workspaceId, since) as { trigger: string; n: number; failed: number; cost: number }[];
    const byTrigger: Record<string, number> = {};
    for (const r of mine) byTrigger[r.trigger] = r.n;
    const total = mine.reduce((s, r) => s + r.n, 0);
    const failed = mine.reduce((s, r) => s + (r.failed ?? 0), 0);
    rangeCost += mine.reduce((s, r) => s + (r.cost ?? 0), 0);
    const cost = roundUsd((costOf.get(a.id, workspaceId, month) as number | null) ?? 0);
    monthTotal += cost;
    totalRuns += total;
    totalFailed += failed;
    const actionsApplied = actionsOf.get(a.id, workspaceId, since) as number;
    totalActions += actionsApplied;
    const link = linkedBotOf(db, a.id);
    const budget = link ? link.budget_usd_month : null;
    const last = Math.max((lastRunOf.get(a.id, workspaceId) as number | null) ?? 0, (lastActionOf.get(a.id, workspaceId) as number | null) ?? 0, (lastMessageOf.get(a.id) as number | null) ?? 0);
    return {
      id: agentIdOf(a),
      name: a.name,
      handle: a.handle,
      avatarColor: a.avatar_color,
      status: a.agent_status ?? 'active',
      tasksCompleted: tasks.completedBy.get(a.id) ?? 0,
      tasksOpen: tasks.openBy.get(a.id) ?? { backlog: 0, in_progress: 0, review: 0 },
      runs: { total, failed, byTrigger },
      actionsApplied,
      messages: messagesOf.get(a.id, since) as number,
      taskComments: tasks.commentsBy.get(a.id) ?? 0,
      approvalsPending: pending.get(a.id) ?? 0,
      costUsdMonth: cost,
      budgetUsdMonth: budget,
      pauseReason: overBudget(cost, budget) ? 'budget' : null,
      lastActiveAt: last > 0 ? iso(last) : null,
    };
  });

  const agentIdByMember = new Map(agents.map((a) => [a.id, agentIdOf(a)]));
  const series: AnalyticsAnswer['series'] = [];
  for (let d = since; d <= today; d += DAY_MS) {
    const byAgent: Record<string, number> = {};
    for (const [memberId, n] of tasks.perDay.get(utcDay(d)) ?? []) {
      const id = agentIdByMember.get(memberId);
      if (id) byAgent[id] = n;
    }
    series.push({ date: utcDay(d), byAgent });
  }

  let agentCompleted = 0;
  for (const [memberId, n] of tasks.completedBy) if (agentIdByMember.has(memberId)) agentCompleted += n;
  return {
    days,
    totals: {
      tasksCompleted: agentCompleted,
      tasksCompletedByHumans: tasks.completedByHumans,
      actionsApplied: totalActions,
      runs: totalRuns,
      failedRuns: totalFailed,
      openTasks: tasks.openTotal,
      costUsdMonth: roundUsd(monthTotal),
      costUsdRange: roundUsd(rangeCost),
    },
    series,
    agents: out,
    recentCompletions: tasks.recent.map((c) => ({ taskId: c.taskId, title: c.title, byHandle: c.byHandle, byKind: c.byKind, ts: isoOrNull(c.at) ?? iso(now) })),
  };
}
