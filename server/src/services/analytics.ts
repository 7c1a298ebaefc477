import type Database from 'better-sqlite3';
import type { AnalyticsAgent, AnalyticsAnswer } from '@tidewren/protocol/src/agents.js';
import { iso, isoOrNull } from '../lib/time.js';
import { agentIdOf, linkedBotOf, monthStart, overBudget, roundUsd, RUN_COST_SQL, workspaceAgents } from './agents.js';
import { taskFigures } from './task-figures.js';

export const ANALYTICS_DAYS = [7, 30, 90] as const;
const DAY = 86400_000;

const utcDay = (ms: number): string => new Date(ms).toISOString().slice(0, 10);

/**
 * What the workspace's agents did over the last `days` UTC days (today
 * included): runs, failures, actions, messages and spend from the agents' own
 * records, task figures from the task board when it exists.
 */
export function analytics(db: Database.Database, workspaceId: string, days: number, now: number): AnalyticsAnswer {
  const today = Date.UTC(new Date(now).getUTCFullYear(), new Date(now).getUTCMonth(), new Date(now).getUTCDate());
  const since = today - (days - 1) * DAY;
  const month = monthStart(now);
  const agents = workspaceAgents(db, workspaceId);
  const tasks = taskFigures(db, workspaceId, since);

  const runRows = db
    .prepare(
      `SELECT agent_member_id, trigger, COUNT(*) AS n, SUM(status = 'failed') AS failed, SUM(${RUN_COST_SQL}) AS cost
         FROM agent_runs WHERE workspace_id = ? AND started_at >= ? GROUP BY agent_member_id, trigger`,
    )
    .all(workspaceId, since) as { agent_member_id: string; trigger: string; n: number; failed: number; cost: number }[];
  const monthCost = new Map(
    (db
      .prepare(`SELECT agent_member_id, SUM(${RUN_COST_SQL}) AS cost FROM agent_runs WHERE workspace_id = ? AND started_at >= ? GROUP BY agent_member_id`)
      .all(workspaceId, month) as { agent_member_id: string; cost: number }[]).map((r) => [r.agent_member_id, r.cost]),
  );
  const countBy = (sql: string, ...args: unknown[]) =>
    new Map((db.prepare(sql).all(...args) as { k: string; n: number }[]).map((r) => [r.k, r.n]));
  const actions = countBy('SELECT agent_member_id AS k, COUNT(*) AS n FROM agent_actions WHERE workspace_id = ? AND created_at >= ? GROUP BY agent_member_id', workspaceId, since);
  const pending = countBy(
    "SELECT agent_member_id AS k, COUNT(*) AS n FROM approvals WHERE workspace_id = ? AND status = 'pending' AND (expires_at IS NULL OR expires_at > ?) GROUP BY agent_member_id",
    workspaceId,
    now,
  );
  const lastRun = countBy('SELECT agent_member_id AS k, MAX(started_at) AS n FROM agent_runs WHERE workspace_id = ? GROUP BY agent_member_id', workspaceId);
  const lastAction = countBy('SELECT agent_member_id AS k, MAX(created_at) AS n FROM agent_actions WHERE workspace_id = ? GROUP BY agent_member_id', workspaceId);
  const messagesOf = db.prepare('SELECT COUNT(*) FROM messages WHERE member_id = ? AND deleted_at IS NULL AND created_at >= ?').pluck();
  const lastMessageOf = db.prepare('SELECT MAX(created_at) FROM messages WHERE member_id = ?').pluck();

  let rangeCost = 0;
  let monthTotal = 0;
  let totalRuns = 0;
  let totalFailed = 0;
  let totalActions = 0;
  const out: AnalyticsAgent[] = agents.map((a) => {
    const mine = runRows.filter((r) => r.agent_member_id === a.id);
    const byTrigger: Record<string, number> = {};
    for (const r of mine) byTrigger[r.trigger] = r.n;
    const total = mine.reduce((s, r) => s + r.n, 0);
    const failed = mine.reduce((s, r) => s + (r.failed ?? 0), 0);
    rangeCost += mine.reduce((s, r) => s + (r.cost ?? 0), 0);
    const cost = roundUsd(monthCost.get(a.id) ?? 0);
    monthTotal += cost;
    totalRuns += total;
    totalFailed += failed;
    totalActions += actions.get(a.id) ?? 0;
    const link = linkedBotOf(db, a.id);
    const budget = link ? link.budget_usd_month : null;
    const last = Math.max(lastRun.get(a.id) ?? 0, lastAction.get(a.id) ?? 0, (lastMessageOf.get(a.id) as number | null) ?? 0);
    return {
      id: agentIdOf(a),
      name: a.name,
      handle: a.handle,
      avatarColor: a.avatar_color,
      status: a.agent_status ?? 'active',
      tasksCompleted: tasks.completedBy.get(a.id) ?? 0,
      tasksOpen: tasks.openBy.get(a.id) ?? { backlog: 0, in_progress: 0, review: 0 },
      runs: { total, failed, byTrigger },
      actionsApplied: actions.get(a.id) ?? 0,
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
  for (let d = since; d <= today; d += DAY) {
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
