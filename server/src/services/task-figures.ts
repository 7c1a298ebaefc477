import type Database from 'better-sqlite3';

/**
 * The only place the agent screens read the task board. The board's tables
 * may be absent (a database of an older build, or a server without the board);
 * then every figure is zero and every list empty. The columns are checked as
 * well, so a board with another shape reads as empty instead of failing.
 */

export interface TaskFigures {
  /** Member id → tasks completed in the range. */
  completedBy: Map<string, number>;
  completedByHumans: number;
  /** UTC day ("YYYY-MM-DD") → member id → tasks completed that day. */
  perDay: Map<string, Map<string, number>>;
  /** Member id → open tasks assigned to the member, by stage. */
  openBy: Map<string, { backlog: number; in_progress: number; review: number }>;
  openTotal: number;
  /** Member id → task comments written in the range. */
  commentsBy: Map<string, number>;
  /** Newest first, at most 10. */
  recent: { taskId: string; title: string; byHandle: string; byKind: 'user' | 'agent'; at: number }[];
}

export interface TaskForReview {
  id: string;
  title: string;
  status: string;
  updatedAt: number;
}

const empty = (): TaskFigures => ({ completedBy: new Map(), completedByHumans: 0, perDay: new Map(), openBy: new Map(), openTotal: 0, commentsBy: new Map(), recent: [] });

function columns(db: Database.Database, table: string): Set<string> {
  const exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").get(table);
  if (!exists) return new Set();
  return new Set((db.prepare('SELECT name FROM pragma_table_info(?)').pluck().all(table) as string[]));
}

const has = (cols: Set<string>, ...names: string[]) => names.every((n) => cols.has(n));

/**
 * Who a done task counts for: its first agent assignee, else whoever moved it to done, else its first assignee or creator.
 * The moves to done are read for the team's done tasks only, so the cost follows the team's board, not every team's history.
 */
const DONE_TASKS = `
SELECT t.id, t.title, COALESCE(d.at, t.updated_at) AS at,
  COALESCE(
    (SELECT a.member_id FROM task_assignees a JOIN members am ON am.id = a.member_id WHERE a.task_id = t.id AND am.kind = 'agent' ORDER BY a.created_at, a.rowid LIMIT 1),
    d.actor,
    (SELECT a.member_id FROM task_assignees a WHERE a.task_id = t.id ORDER BY a.created_at, a.rowid LIMIT 1),
    t.created_by) AS by
  FROM tasks t
  LEFT JOIN (SELECT task_id, MAX(created_at) AS at, actor_member_id AS actor FROM task_activity
              WHERE task_id IN (SELECT id FROM tasks WHERE workspace_id = @workspaceId AND status = 'done')
                AND kind = 'status_changed' AND json_extract(payload_json, '$.to') = 'done' GROUP BY task_id) d ON d.task_id = t.id
 WHERE t.workspace_id = @workspaceId AND t.status = 'done'`;

function boardReadable(db: Database.Database): boolean {
  return (
    has(columns(db, 'tasks'), 'id', 'workspace_id', 'title', 'status', 'updated_at', 'created_by') &&
    has(columns(db, 'task_assignees'), 'task_id', 'member_id', 'created_at') &&
    has(columns(db, 'task_activity'), 'task_id', 'kind', 'payload_json', 'actor_member_id', 'created_at')
  );
}

export function taskFigures(db: Database.Database, workspaceId: string, since: number): TaskFigures {
  const out = empty();
  if (!boardReadable(db)) return out;

  const done = db
    .prepare(`SELECT x.*, m.kind, m.handle FROM (${DONE_TASKS}) x CROSS JOIN members m ON m.id = x.by WHERE x.at >= @since ORDER BY x.at DESC, x.id`)
    .all({ workspaceId, since }) as { id: string; title: string; at: number; by: string; kind: 'user' | 'agent'; handle: string }[];
  for (const t of done) {
    if (t.kind === 'user') out.completedByHumans += 1;
    else {
      out.completedBy.set(t.by, (out.completedBy.get(t.by) ?? 0) + 1);
      const day = new Date(t.at).toISOString().slice(0, 10);
      const perAgent = out.perDay.get(day) ?? new Map<string, number>();
      perAgent.set(t.by, (perAgent.get(t.by) ?? 0) + 1);
      out.perDay.set(day, perAgent);
    }
    if (out.recent.length < 10) out.recent.push({ taskId: t.id, title: t.title, byHandle: t.handle, byKind: t.kind, at: t.at });
  }

  // The joins below start from the team's tasks (CROSS JOIN keeps that order): started from
  // the assignees or the comments, they would read every team's.
  out.openTotal = db.prepare("SELECT COUNT(*) FROM tasks WHERE workspace_id = ? AND status <> 'done'").pluck().get(workspaceId) as number;
  const open = db
    .prepare(
      `SELECT a.member_id AS k, t.status, COUNT(*) AS n FROM tasks t CROSS JOIN task_assignees a ON a.task_id = t.id
        WHERE t.workspace_id = ? AND t.status IN ('backlog','in_progress','review') GROUP BY a.member_id, t.status`,
    )
    .all(workspaceId) as { k: string; status: 'backlog' | 'in_progress' | 'review'; n: number }[];
  for (const r of open) {
    const e = out.openBy.get(r.k) ?? { backlog: 0, in_progress: 0, review: 0 };
    e[r.status] = r.n;
    out.openBy.set(r.k, e);
  }

  if (has(columns(db, 'task_comments'), 'task_id', 'member_id', 'created_at')) {
    const rows = db
      .prepare(
        `SELECT c.member_id AS k, COUNT(*) AS n FROM tasks t CROSS JOIN task_comments c ON c.task_id = t.id
          WHERE t.workspace_id = ? AND c.created_at >= ? GROUP BY c.member_id`,
      )
      .all(workspaceId, since) as { k: string; n: number }[];
    for (const r of rows) out.commentsBy.set(r.k, r.n);
  }
  return out;
}

export interface BoardAttention {
  /** Tasks in review that the member created or is assigned to. */
  review: TaskForReview[];
  /** Open tasks of the member whose verification failed. */
  failedVerification: (TaskForReview & { rationale: string | null })[];
  /** Parked goals of the workspace. */
  parkedGoals: { id: string; title: string; updatedAt: number }[];
}

/** What on the board waits for this member (at most 20 of each). */
export function boardAttention(db: Database.Database, workspaceId: string, memberId: string): BoardAttention {
  const out: BoardAttention = { review: [], failedVerification: [], parkedGoals: [] };
  if (!boardReadable(db)) return out;
  const mine = `t.workspace_id = ? AND (t.created_by = ? OR EXISTS (SELECT 1 FROM task_assignees a WHERE a.task_id = t.id AND a.member_id = ?))`;
  out.review = db
    .prepare(`SELECT t.id, t.title, t.status, t.updated_at AS updatedAt FROM tasks t WHERE ${mine} AND t.status = 'review' ORDER BY t.updated_at DESC, t.id LIMIT 20`)
    .all(workspaceId, memberId, memberId) as TaskForReview[];
  if (columns(db, 'tasks').has('verification_json')) {
    out.failedVerification = db
      .prepare(
        `SELECT t.id, t.title, t.status, t.updated_at AS updatedAt, json_extract(t.verification_json, '$.rationale') AS rationale FROM tasks t
          WHERE ${mine} AND t.status <> 'done' AND json_valid(t.verification_json) AND json_extract(t.verification_json, '$.verdict') IN ('fail', 'failed')
          ORDER BY t.updated_at DESC, t.id LIMIT 20`,
      )
      .all(workspaceId, memberId, memberId) as BoardAttention['failedVerification'];
  }
  if (has(columns(db, 'goals'), 'id', 'workspace_id', 'title', 'status', 'updated_at')) {
    out.parkedGoals = db
      .prepare("SELECT id, title, updated_at AS updatedAt FROM goals WHERE workspace_id = ? AND status = 'parked' ORDER BY updated_at DESC, id LIMIT 20")
      .all(workspaceId) as BoardAttention['parkedGoals'];
  }
  return out;
}
