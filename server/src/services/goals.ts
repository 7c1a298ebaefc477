import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { Goal, GoalKind, GoalPage, GoalStatus } from '@tidewren/protocol/src/tasks.js';
import { fail, invalid } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { DAY_MS, iso } from '../lib/time.js';
import type { MemberPrincipal, MemberRow } from './principal.js';

export const GOAL_STATUSES: readonly GoalStatus[] = ['open', 'planning', 'in_progress', 'parked', 'done', 'archived'];
export const GOAL_TITLE_MAX = 200;
export const GOAL_BODY_MAX = 20_000;

/** A goal in progress whose tasks have not moved for this long is parked. */
export const PARK_AFTER_MS = 14 * DAY_MS;

// Cursors are opaque to the page: the sort key of the last item of a page.

export function encodeCursor(createdAt: number, id: string): string {
  return Buffer.from(`${createdAt}.${id}`, 'utf8').toString('base64url');
}

export function decodeCursor(cursor: string | undefined): { createdAt: number; id: string } | null {
  if (cursor === undefined || cursor === '') return null;
  if (cursor.length > 200 || !/^[A-Za-z0-9_-]+$/.test(cursor)) return invalid('cursor');
  const m = /^(-?[0-9]{1,16})\.([A-Za-z0-9_-]{1,64})$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  if (!m) return invalid('cursor');
  return { createdAt: Number(m[1]), id: m[2]! };
}

export interface GoalRow {
  id: string;
  workspace_id: string;
  title: string;
  body_md: string | null;
  kind: GoalKind;
  status: GoalStatus;
  parent_goal_id: string | null;
  created_by: string | null;
  created_at: number;
  updated_at: number;
}

type GoalListRow = GoalRow & { total: number; done: number };

const GOAL_SELECT = `
SELECT g.*,
  (SELECT COUNT(*) FROM tasks t WHERE t.goal_id = g.id) AS total,
  (SELECT COUNT(*) FROM tasks t WHERE t.goal_id = g.id AND t.status = 'done') AS done
FROM goals g`;

const toGoal = (r: GoalListRow): Goal => ({
  id: r.id,
  title: r.title,
  bodyMd: r.body_md,
  kind: r.kind,
  status: r.status,
  parentGoalId: r.parent_goal_id,
  taskCounts: { total: r.total, done: r.done },
  createdAt: iso(r.created_at),
  updatedAt: iso(r.updated_at),
});

export function goalById(db: Database.Database, id: string): Goal | null {
  const r = db.prepare(`${GOAL_SELECT} WHERE g.id = ?`).get(id) as GoalListRow | undefined;
  return r ? toGoal(r) : null;
}

/** A goal of the member's workspace; any other id answers 404. */
export function goalOf(db: Database.Database, who: MemberPrincipal, id: string): GoalRow {
  const r = db.prepare('SELECT * FROM goals WHERE id = ?').get(id) as GoalRow | undefined;
  if (!r || r.workspace_id !== who.workspaceId) return fail(404, 'not_found');
  return r;
}

function publishGoal(app: FastifyInstance, workspaceId: string, id: string): void {
  const goal = goalById(app.db, id);
  if (goal) app.hub.publish({ type: 'goal.updated', goalId: id, goal }, { workspaceId });
}

/** One page of the workspace's goals and projects, newest first (archived ones too: the page hides them). */
export function listGoals(app: FastifyInstance, workspaceId: string, cursor: string | undefined, limit: number): GoalPage {
  const before = decodeCursor(cursor);
  if (!before) parkStaleGoals(app, workspaceId);
  const where = before ? 'g.workspace_id = ? AND (g.created_at < ? OR (g.created_at = ? AND g.id < ?))' : 'g.workspace_id = ?';
  const args = before ? [workspaceId, before.createdAt, before.createdAt, before.id] : [workspaceId];
  const rows = app.db.prepare(`${GOAL_SELECT} WHERE ${where} ORDER BY g.created_at DESC, g.id DESC LIMIT ?`).all(...args, limit + 1) as GoalListRow[];
  const page = rows.slice(0, limit);
  const last = page[page.length - 1];
  return { goals: page.map(toGoal), nextCursor: rows.length > limit && last ? encodeCursor(last.created_at, last.id) : null };
}

/**
 * Parks the goals in progress that have tasks, none of which (nor the goal
 * itself) changed for two weeks: the team has stopped working on them.
 * Resuming a goal counts as movement.
 */
export function parkStaleGoals(app: FastifyInstance, workspaceId: string): void {
  const now = app.clock();
  const stale = app.db
    .prepare(
      `SELECT g.id FROM goals g
        WHERE g.workspace_id = ? AND g.status = 'in_progress' AND g.updated_at < ?
          AND EXISTS (SELECT 1 FROM tasks t WHERE t.goal_id = g.id)
          AND NOT EXISTS (SELECT 1 FROM tasks t WHERE t.goal_id = g.id AND t.updated_at >= ?)`,
    )
    .pluck()
    .all(workspaceId, now - PARK_AFTER_MS, now - PARK_AFTER_MS) as string[];
  const park = app.db.prepare("UPDATE goals SET status = 'parked', updated_at = ? WHERE id = ?");
  for (const id of stale) {
    park.run(now, id);
    publishGoal(app, workspaceId, id);
  }
}

/**
 * A goal follows its tasks: when the last of them is done the goal is done,
 * and a done goal whose task is reopened is in progress again.
 */
export function settleGoalAfterTaskMove(app: FastifyInstance, goalId: string | null, now: number): void {
  if (!goalId) return;
  const g = app.db.prepare(`${GOAL_SELECT} WHERE g.id = ?`).get(goalId) as GoalListRow | undefined;
  if (!g) return;
  let next: GoalStatus | null = null;
  if (g.total > 0 && g.done === g.total && g.status !== 'done' && g.status !== 'archived') next = 'done';
  else if (g.status === 'done' && g.done < g.total) next = 'in_progress';
  if (!next) return;
  app.db.prepare('UPDATE goals SET status = ?, updated_at = ? WHERE id = ?').run(next, now, g.id);
  publishGoal(app, g.workspace_id, g.id);
}

/** Checks a parent: a goal or project of the workspace, not the goal itself nor one nested under it. */
function checkParent(db: Database.Database, workspaceId: string, kind: GoalKind, goalId: string | null, parentId: string | null): string | null {
  if (parentId === null) return null;
  if (kind === 'project') return invalid('parentGoalId');
  const parent = db.prepare('SELECT * FROM goals WHERE id = ?').get(parentId) as GoalRow | undefined;
  if (!parent || parent.workspace_id !== workspaceId) return invalid('parentGoalId');
  if (goalId) {
    const chain = db
      .prepare(
        `WITH RECURSIVE up(id, parent) AS (SELECT id, parent_goal_id FROM goals WHERE id = ?
           UNION SELECT g.id, g.parent_goal_id FROM goals g JOIN up ON g.id = up.parent)
         SELECT id FROM up`,
      )
      .pluck()
      .all(parentId) as string[];
    if (chain.includes(goalId)) return invalid('parentGoalId');
  }
  return parentId;
}

export interface NewGoal {
  title: string;
  bodyMd?: string | null;
  kind?: GoalKind;
  status?: GoalStatus;
  parentGoalId?: string | null;
  at?: number;
  quiet?: boolean;
}

export function createGoal(app: FastifyInstance, author: MemberRow, input: NewGoal): Goal {
  const db = app.db;
  const kind = input.kind ?? 'goal';
  const parent = checkParent(db, author.workspace_id, kind, null, input.parentGoalId ?? null);
  const now = input.at ?? app.clock();
  const id = newId('goal');
  db.prepare(
    `INSERT INTO goals (id, workspace_id, title, body_md, kind, status, parent_goal_id, created_by, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, author.workspace_id, input.title, input.bodyMd || null, kind, input.status ?? 'open', parent, author.id, now, now);
  const goal = goalById(db, id)!;
  if (!input.quiet) app.hub.publish({ type: 'goal.new', goal }, { workspaceId: author.workspace_id });
  return goal;
}

export interface GoalPatch {
  title?: string;
  bodyMd?: string | null;
  status?: GoalStatus;
  parentGoalId?: string | null;
}

export function updateGoal(app: FastifyInstance, row: GoalRow, patch: GoalPatch): Goal {
  const db = app.db;
  const parent = patch.parentGoalId === undefined ? row.parent_goal_id : checkParent(db, row.workspace_id, row.kind, row.id, patch.parentGoalId);
  db.prepare('UPDATE goals SET title = ?, body_md = ?, status = ?, parent_goal_id = ?, updated_at = ? WHERE id = ?').run(
    patch.title ?? row.title,
    patch.bodyMd === undefined ? row.body_md : patch.bodyMd || null,
    patch.status ?? row.status,
    parent,
    app.clock(),
    row.id,
  );
  publishGoal(app, row.workspace_id, row.id);
  return goalById(db, row.id)!;
}

/**
 * Deletes a goal (its creator or a workspace admin). Its tasks stay on the
 * board without a goal and goals nested under it become top-level; each of
 * them is published as updated, after "goal.deleted".
 */
export function deleteGoal(app: FastifyInstance, who: MemberPrincipal, row: GoalRow): { tasks: string[] } {
  const db = app.db;
  if (row.created_by !== who.member.id && who.member.role !== 'admin') return fail(403, 'unauthorized');
  const tasks = db.prepare('SELECT id FROM tasks WHERE goal_id = ? ORDER BY created_at, id').pluck().all(row.id) as string[];
  const children = db.prepare('SELECT id FROM goals WHERE parent_goal_id = ? ORDER BY created_at, id').pluck().all(row.id) as string[];
  const now = app.clock();
  db.transaction(() => {
    db.prepare('UPDATE tasks SET goal_id = NULL, updated_at = ? WHERE goal_id = ?').run(now, row.id);
    db.prepare('UPDATE goals SET parent_goal_id = NULL, updated_at = ? WHERE parent_goal_id = ?').run(now, row.id);
    db.prepare('DELETE FROM goals WHERE id = ?').run(row.id);
  })();
  app.hub.publish({ type: 'goal.deleted', goalId: row.id }, { workspaceId: row.workspace_id });
  for (const id of children) publishGoal(app, row.workspace_id, id);
  return { tasks };
}
