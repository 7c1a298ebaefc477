import type { FastifyInstance } from 'fastify';
import { isSecretScoped, type NeedsYouItem, type NeedsYouPriority } from '@tidewren/protocol/src/approvals.js';
import { DAY_MS, iso } from '../lib/time.js';
import { agentIdOf, monthStart, RUN_COST_SQL, spendSince, workspaceAgents, type RunRow } from './agents.js';
import { pendingApprovals } from './approvals.js';
import type { MemberPrincipal, MemberRow } from './principal.js';
import { boardAttention } from './task-figures.js';

/** A failed run stays in the inbox until its agent succeeds again, at most this long. */
export const FAILED_RUN_WINDOW_MS = 3 * DAY_MS;
/** Requests that expire within this time are critical. */
export const EXPIRING_SOON_MS = 3600_000;
/** Spend from this share of a budget is worth a warning. */
export const BUDGET_WARN_RATIO = 0.8;

const RANK: Record<NeedsYouPriority, number> = { critical: 0, high: 1, normal: 2 };

const money = (v: number) => (v > 0 && v < 0.01 ? '<$0.01' : `$${v.toFixed(2)}`);

/**
 * Everything that waits for this person, in one list: pending approvals (for
 * everyone; the decision actions only for those who may decide), the failed
 * runs of agents they look after, bots near or over their monthly budget
 * (their owner and the admins), the workspace's agent budget (admins), their
 * board tasks in review or with a failed verification, and parked goals. Critical first, then high, then normal;
 * newest first within a priority. Polled every few seconds, so it reads only
 * indexed rows.
 */
export function needsYou(app: FastifyInstance, who: MemberPrincipal): NeedsYouItem[] {
  const db = app.db;
  const now = app.clock();
  const items: (NeedsYouItem & { at: number })[] = [];
  const writer = who.member.role !== 'guest';
  const admin = who.member.role === 'admin';

  for (const a of pendingApprovals(app, who.workspaceId)) {
    const secret = isSecretScoped(a.scope, a.action);
    const soon = a.expires_at !== null && a.expires_at - now <= EXPIRING_SOON_MS;
    items.push({
      id: `approval:${a.id}`,
      kind: 'approval',
      priority: soon ? 'critical' : 'high',
      title: `${a.agent_name} asks for approval: ${a.scope}`,
      detail: secret ? `${a.action}. Service connections are managed in Bot workspaces; this request can only be denied.` : a.action,
      createdAt: iso(a.created_at),
      // A secret-scoped request is decided on the approvals page only (where approving is not offered).
      link: secret ? '/approvals' : `/approvals?request=${a.id}`,
      actions: writer ? (secret ? ['open', 'deny'] : ['open', 'approve', 'deny']) : ['open'],
      targetId: a.id,
      at: a.created_at,
    });
  }

  const agents = workspaceAgents(db, who.workspaceId);
  const links = new Map(
    (db.prepare('SELECT agent_member_id, owner_user_id, budget_usd_month FROM linked_bots WHERE workspace_id = ? AND unlinked_at IS NULL').all(who.workspaceId) as {
      agent_member_id: string;
      owner_user_id: string;
      budget_usd_month: number | null;
    }[]).map((l) => [l.agent_member_id, l]),
  );
  const looksAfter = (a: MemberRow) => {
    const link = links.get(a.id);
    return link ? link.owner_user_id === who.user.id : writer;
  };

  const failedRuns = db.prepare(
    `SELECT * FROM agent_runs r WHERE r.agent_member_id = ? AND r.status = 'failed' AND r.started_at >= ?
        AND NOT EXISTS (SELECT 1 FROM agent_runs s WHERE s.agent_member_id = r.agent_member_id AND s.status = 'ok' AND s.started_at > r.started_at)
      ORDER BY r.started_at DESC LIMIT 5`,
  );
  for (const a of agents) {
    if (!looksAfter(a)) continue;
    for (const r of failedRuns.all(a.id, now - FAILED_RUN_WINDOW_MS) as RunRow[]) {
      items.push({
        id: `run:${r.id}`,
        kind: 'verification_failed',
        priority: 'high',
        title: `${a.name}'s ${r.trigger} run failed`,
        detail: r.error_text ?? r.summary ?? 'The run ended without a result.',
        createdAt: iso(r.finished_at ?? r.started_at),
        link: `/agents/${agentIdOf(a)}`,
        actions: ['open'],
        targetId: r.id,
        at: r.finished_at ?? r.started_at,
      });
    }
  }

  const month = monthStart(now);
  for (const a of agents) {
    const link = links.get(a.id);
    if (!link || link.budget_usd_month === null || !(admin || link.owner_user_id === who.user.id)) continue;
    const spent = spendSince(db, a.id, month);
    const budget = link.budget_usd_month;
    if (spent < budget * BUDGET_WARN_RATIO) continue;
    const over = spent >= budget;
    items.push({
      id: `budget:${agentIdOf(a)}`,
      kind: 'budget',
      priority: over ? 'critical' : 'high',
      title: over ? `${a.name} reached its monthly budget` : `${a.name} is close to its monthly budget`,
      detail: `${money(spent)} of ${money(budget)} used this month.${over ? ' New turns are paused until the budget is raised or the month ends.' : ''}`,
      createdAt: iso(now),
      link: `/bots?bot=${encodeURIComponent(agentIdOf(a))}`,
      actions: ['open'],
      targetId: agentIdOf(a),
      at: now,
    });
  }

  if (admin) {
    const budget = db.prepare('SELECT budget_usd_month FROM workspaces WHERE id = ?').pluck().get(who.workspaceId) as number | null;
    if (budget !== null && budget > 0) {
      const spent = db.prepare(`SELECT COALESCE(SUM(${RUN_COST_SQL}), 0) FROM agent_runs WHERE workspace_id = ? AND started_at >= ?`).pluck().get(who.workspaceId, month) as number;
      if (spent >= budget * BUDGET_WARN_RATIO) {
        items.push({
          id: `budget:workspace`,
          kind: 'budget',
          priority: spent >= budget ? 'critical' : 'high',
          title: spent >= budget ? 'The team reached its monthly agent budget' : 'The team is close to its monthly agent budget',
          detail: `${money(spent)} of ${money(budget)} used this month by the team's agents.`,
          createdAt: iso(now),
          link: '/analytics',
          actions: ['open'],
          targetId: who.workspaceId,
          at: now,
        });
      }
    }
  }

  const board = boardAttention(db, who.workspaceId, who.member.id);
  for (const t of board.failedVerification) {
    items.push({
      id: `verification:${t.id}`,
      kind: 'verification_failed',
      priority: 'high',
      title: `Verification failed: ${t.title}`,
      detail: t.rationale ?? 'The result did not pass its check.',
      createdAt: iso(t.updatedAt),
      link: `/board?task=${encodeURIComponent(t.id)}`,
      actions: ['open'],
      targetId: t.id,
      at: t.updatedAt,
    });
  }
  for (const t of board.review) {
    items.push({
      id: `task:${t.id}`,
      kind: 'task_review',
      priority: 'normal',
      title: `Ready for review: ${t.title}`,
      detail: 'A result is waiting for your review on the Board.',
      createdAt: iso(t.updatedAt),
      link: `/board?task=${encodeURIComponent(t.id)}`,
      actions: ['open', 'preview'],
      targetId: t.id,
      at: t.updatedAt,
    });
  }
  if (writer) {
    for (const g of board.parkedGoals) {
      items.push({
        id: `goal:${g.id}`,
        kind: 'stalled_goal',
        priority: 'normal',
        title: `Stalled: ${g.title}`,
        detail: 'None of its tasks moved for two weeks, so the goal was parked. Resume it or change its plan.',
        createdAt: iso(g.updatedAt),
        link: '/goals',
        actions: ['open'],
        targetId: g.id,
        at: g.updatedAt,
      });
    }
  }

  items.sort((x, y) => RANK[x.priority] - RANK[y.priority] || y.at - x.at || (x.id < y.id ? -1 : 1));
  return items.map(({ at: _at, ...item }) => item);
}
