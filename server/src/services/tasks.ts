import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type {
  BoardStage,
  Task,
  TaskActivity,
  TaskArtifact,
  TaskComment,
  TaskDetail,
  TaskLink,
  TaskLinkKind,
  TaskPage,
} from '@tidewren/protocol/src/tasks.js';
import { fail, invalid } from '../lib/errors.js';
import { newId, newSecret } from '../lib/ids.js';
import { iso, isoOrNull } from '../lib/time.js';
import { decodeCursor, encodeCursor, settleGoalAfterTaskMove } from './goals.js';
import { notify } from './notifications.js';
import type { MemberPrincipal, MemberRow } from './principal.js';
import { dropUpload, insertUpload, requireStorage, uploadSize } from './uploads.js';

/** The stages of a board that has none of its own, in board order. */
export const DEFAULT_STAGES: readonly BoardStage[] = [
  { stage: 'backlog', title: 'Backlog', position: 1 },
  { stage: 'in_progress', title: 'In progress', position: 2 },
  { stage: 'blocked', title: 'Blocked', position: 3 },
  { stage: 'review', title: 'Review', position: 4 },
  { stage: 'done', title: 'Done', position: 5 },
];

export const TITLE_MAX = 200;
export const BODY_MAX = 40_000;
export const LABEL_MAX = 40;
export const LABELS_MAX = 20;
export const ASSIGNEES_MAX = 20;

/**
 * Two neighbouring cards closer than this (relative to their size) get the
 * whole column renumbered: a drop between two cards takes the mean of their
 * positions, and after some fifty drops into one gap the mean equals a
 * neighbour and the order the user made would be lost.
 */
const MIN_GAP = 1e-6;
const POSITION_MAX = 1e12;

export interface TaskRow {
  id: string;
  workspace_id: string;
  parent_id: string | null;
  goal_id: string | null;
  title: string;
  body_md: string | null;
  status: string;
  position: number;
  progress: number;
  due_at: number | null;
  verification_json: string | null;
  created_by: string | null;
  created_at: number;
  updated_at: number;
}

type TaskListRow = TaskRow & {
  assignees_json: string;
  labels_json: string;
  blocked_json: string;
  subtask_count: number;
  comment_count: number;
  link_count: number;
};

const TASK_SELECT = `
SELECT t.*,
  (SELECT json_group_array(a.member_id ORDER BY a.created_at, a.rowid) FROM task_assignees a WHERE a.task_id = t.id) AS assignees_json,
  (SELECT json_group_array(l.label ORDER BY l.position) FROM task_labels l WHERE l.task_id = t.id) AS labels_json,
  (SELECT json_group_array(b.other) FROM (
     SELECT k.linked_task_id AS other FROM task_links k JOIN tasks o ON o.id = k.linked_task_id
      WHERE k.task_id = t.id AND k.kind = 'blocked_by' AND o.status <> 'done'
     UNION
     SELECT k.task_id FROM task_links k JOIN tasks o ON o.id = k.task_id
      WHERE k.linked_task_id = t.id AND k.kind = 'blocks' AND o.status <> 'done') b) AS blocked_json,
  (SELECT COUNT(*) FROM tasks s WHERE s.parent_id = t.id) AS subtask_count,
  (SELECT COUNT(*) FROM task_comments c WHERE c.task_id = t.id) AS comment_count,
  (SELECT COUNT(*) FROM task_links k WHERE k.task_id = t.id OR k.linked_task_id = t.id) AS link_count
FROM tasks t`;

function verificationOf(text: string | null): Task['verification'] {
  if (!text) return null;
  try {
    const v = JSON.parse(text) as { verdict?: unknown; score?: unknown; rationale?: unknown };
    if (typeof v.verdict !== 'string') return null;
    return {
      verdict: v.verdict,
      score: typeof v.score === 'number' ? v.score : null,
      rationale: typeof v.rationale === 'string' ? v.rationale : null,
    };
  } catch {
    return null;
  }
}

function toTask(r: TaskListRow): Task {
  return {
    id: r.id,
    title: r.title,
    bodyMd: r.body_md,
    status: r.status,
    position: r.position,
    createdAt: iso(r.created_at),
    updatedAt: iso(r.updated_at),
    parentId: r.parent_id,
    goalId: r.goal_id,
    assignees: JSON.parse(r.assignees_json) as string[],
    labels: JSON.parse(r.labels_json) as string[],
    progress: r.progress,
    dueAt: isoOrNull(r.due_at),
    blockedBy: (JSON.parse(r.blocked_json) as string[]).sort(),
    verification: verificationOf(r.verification_json),
    subtaskCount: r.subtask_count,
    commentCount: r.comment_count,
    linkCount: r.link_count,
  };
}

export function taskById(db: Database.Database, id: string): Task | null {
  const row = db.prepare(`${TASK_SELECT} WHERE t.id = ?`).get(id) as TaskListRow | undefined;
  return row ? toTask(row) : null;
}

function tasksWhere(db: Database.Database, where: string, args: unknown[], order: string): Task[] {
  return (db.prepare(`${TASK_SELECT} WHERE ${where} ORDER BY ${order}`).all(...args) as TaskListRow[]).map(toTask);
}

/** A task of the member's workspace; any other id answers 404, whether it exists elsewhere or not. */
export function taskOf(db: Database.Database, who: MemberPrincipal, id: string): TaskRow {
  const row = db.prepare('SELECT * FROM tasks WHERE id = ?').get(id) as TaskRow | undefined;
  if (!row || row.workspace_id !== who.workspaceId) return fail(404, 'not_found');
  return row;
}

/** A member (person or agent) of the workspace who has not left it. */
export function workspaceMember(db: Database.Database, workspaceId: string, memberId: string): MemberRow | undefined {
  return db.prepare('SELECT * FROM members WHERE id = ? AND workspace_id = ? AND removed_at IS NULL').get(memberId, workspaceId) as
    | MemberRow
    | undefined;
}

/** One page of the workspace's tasks, subtasks included, oldest first. */
export function listTasks(db: Database.Database, workspaceId: string, cursor: string | undefined, limit: number): TaskPage {
  const after = decodeCursor(cursor);
  const where = after ? 't.workspace_id = ? AND (t.created_at > ? OR (t.created_at = ? AND t.id > ?))' : 't.workspace_id = ?';
  const args = after ? [workspaceId, after.createdAt, after.createdAt, after.id] : [workspaceId];
  const rows = db.prepare(`${TASK_SELECT} WHERE ${where} ORDER BY t.created_at, t.id LIMIT ?`).all(...args, limit + 1) as TaskListRow[];
  const page = rows.slice(0, limit);
  const last = page[page.length - 1];
  return { tasks: page.map(toTask), nextCursor: rows.length > limit && last ? encodeCursor(last.created_at, last.id) : null };
}

/** The workspace's own stages by position, or the default ones when it has none. */
export function boardStages(db: Database.Database, workspaceId: string): BoardStage[] {
  const rows = db
    .prepare('SELECT stage, title, position FROM board_stages WHERE workspace_id = ? ORDER BY position, stage')
    .all(workspaceId) as BoardStage[];
  return rows.length ? rows : DEFAULT_STAGES.map((s) => ({ ...s }));
}

/** A stage id the board knows: one of its stages, or one of the five every task's status menu offers. */
export function checkStatus(db: Database.Database, workspaceId: string, status: string): string {
  if (DEFAULT_STAGES.some((s) => s.stage === status)) return status;
  if (db.prepare('SELECT 1 FROM board_stages WHERE workspace_id = ? AND stage = ?').get(workspaceId, status)) return status;
  return invalid('status');
}

export function recordActivity(db: Database.Database, taskId: string, kind: string, payload: Record<string, unknown>, actor: string | null, at: number): void {
  db.prepare('INSERT INTO task_activity (id, task_id, kind, payload_json, actor_member_id, created_at) VALUES (?, ?, ?, ?, ?, ?)').run(
    newId('ta'),
    taskId,
    kind,
    JSON.stringify(payload),
    actor,
    at,
  );
}

/** Publishes "task.updated" for each task that still exists, in the given order, without repeats. */
export function publishUpdated(app: FastifyInstance, workspaceId: string, ids: readonly string[]): void {
  for (const id of new Set(ids)) {
    const task = taskById(app.db, id);
    if (task) app.hub.publish({ type: 'task.updated', taskId: id, task }, { workspaceId });
  }
}

function endOfColumn(db: Database.Database, workspaceId: string, status: string, parentId: string | null): number {
  const max = (
    parentId === null
      ? db.prepare('SELECT MAX(position) FROM tasks WHERE workspace_id = ? AND status = ? AND parent_id IS NULL').pluck().get(workspaceId, status)
      : db.prepare('SELECT MAX(position) FROM tasks WHERE parent_id = ?').pluck().get(parentId)
  ) as number | null;
  return max === null ? 1 : Math.floor(max) + 1;
}

/**
 * Renumbers a column 1, 2, 3, ... when two neighbouring cards have come too
 * close, keeping their order; a card that lands exactly on another's position
 * goes before it, as a drop on a card does. Answers the ids whose position
 * changed (their `updatedAt` stays: nobody edited them).
 */
export function renumberIfCrowded(db: Database.Database, workspaceId: string, status: string, movedId: string | null): string[] {
  const rows = db
    .prepare(
      `SELECT id, position FROM tasks WHERE workspace_id = ? AND status = ? AND parent_id IS NULL
        ORDER BY position, id = ? DESC, created_at, id`,
    )
    .all(workspaceId, status, movedId ?? '') as { id: string; position: number }[];
  let crowded = false;
  for (let i = 1; i < rows.length && !crowded; i++) {
    const a = rows[i - 1]!.position;
    const b = rows[i]!.position;
    crowded = b - a < MIN_GAP * Math.max(1, Math.abs(a), Math.abs(b));
  }
  if (!crowded) return [];
  const set = db.prepare('UPDATE tasks SET position = ? WHERE id = ?');
  const changed: string[] = [];
  rows.forEach((r, i) => {
    if (r.position !== i + 1) {
      set.run(i + 1, r.id);
      changed.push(r.id);
    }
  });
  return changed;
}

export function checkPosition(p: number): number {
  if (!Number.isFinite(p) || Math.abs(p) > POSITION_MAX) return invalid('position');
  return p;
}

/** Trimmed, non-empty, at most LABEL_MAX long, without repeats (compared without case); the first spelling wins. */
export function cleanLabels(raw: readonly string[]): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const l of raw) {
    const t = l.normalize('NFC').trim().replace(/\s+/g, ' ');
    if (!t) continue;
    if (t.length > LABEL_MAX) return invalid('labels');
    const key = t.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(t);
  }
  if (out.length > LABELS_MAX) return invalid('labels');
  return out;
}

function writeLabels(db: Database.Database, taskId: string, labels: readonly string[]): void {
  db.prepare('DELETE FROM task_labels WHERE task_id = ?').run(taskId);
  const add = db.prepare('INSERT INTO task_labels (task_id, label, position) VALUES (?, ?, ?)');
  labels.forEach((l, i) => add.run(taskId, l, i));
}

function currentLabels(db: Database.Database, taskId: string): string[] {
  return db.prepare('SELECT label FROM task_labels WHERE task_id = ? ORDER BY position').pluck().all(taskId) as string[];
}

const taskLink = (id: string) => `/board?task=${id}`;

export interface NewTask {
  title: string;
  status?: string;
  parentId?: string | null;
  goalId?: string | null;
  bodyMd?: string | null;
  assignees?: readonly string[];
  labels?: readonly string[];
  dueAt?: number | null;
  progress?: number;
  position?: number;
  verification?: Task['verification'];
  /** Time of creation; the clock's unless a seed writes history. */
  at?: number;
  /** Seeds write without events or notifications. */
  quiet?: boolean;
}

/**
 * Stores a task (a card, or a subtask under `parentId`, which inherits the
 * parent's goal) at the end of its column and publishes "task.new", then
 * "task.updated" for the parent whose counter changed. Assignees other than
 * the author are notified.
 */
export function createTask(app: FastifyInstance, author: MemberRow, input: NewTask): Task {
  const db = app.db;
  const ws = author.workspace_id;
  const now = input.at ?? app.clock();
  let parent: TaskRow | undefined;
  if (input.parentId) {
    parent = db.prepare('SELECT * FROM tasks WHERE id = ?').get(input.parentId) as TaskRow | undefined;
    if (!parent || parent.workspace_id !== ws) return fail(404, 'not_found');
  }
  const status = checkStatus(db, ws, input.status ?? 'backlog');
  let goalId = input.goalId ?? parent?.goal_id ?? null;
  if (input.goalId && !db.prepare('SELECT 1 FROM goals WHERE id = ? AND workspace_id = ?').get(input.goalId, ws)) return invalid('goalId');
  const assignees = [...new Set(input.assignees ?? [])];
  if (assignees.length > ASSIGNEES_MAX) return invalid('assignees');
  for (const m of assignees) if (!workspaceMember(db, ws, m)) return invalid('assignees');
  const labels = cleanLabels(input.labels ?? []);
  const id = newId('task');
  db.transaction(() => {
    const position = input.position ?? endOfColumn(db, ws, status, parent?.id ?? null);
    db.prepare(
      `INSERT INTO tasks (id, workspace_id, parent_id, goal_id, title, body_md, status, position, progress, due_at, verification_json, created_by, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      id,
      ws,
      parent?.id ?? null,
      goalId,
      input.title,
      input.bodyMd || null,
      status,
      position,
      input.progress ?? 0,
      input.dueAt ?? null,
      input.verification ? JSON.stringify(input.verification) : null,
      author.id,
      now,
      now,
    );
    const assign = db.prepare('INSERT INTO task_assignees (task_id, member_id, created_at) VALUES (?, ?, ?)');
    for (const m of assignees) assign.run(id, m, now);
    writeLabels(db, id, labels);
    recordActivity(db, id, 'created', {}, author.id, now);
  })();
  const task = taskById(db, id)!;
  if (input.quiet) return task;
  app.hub.publish({ type: 'task.new', task }, { workspaceId: ws });
  if (parent) publishUpdated(app, ws, [parent.id]);
  for (const m of assignees) {
    if (m !== author.id) notify(app, m, { kind: 'task_assigned', title: `${author.name} assigned you “${task.title}”`, link: taskLink(id), taskId: id });
  }
  return task;
}

export interface TaskPatch {
  title?: string;
  bodyMd?: string | null;
  status?: string;
  position?: number;
  dueAt?: number | null;
  progress?: number;
  goalId?: string | null;
  /** Seeds and agents may set the time of the change. */
  at?: number;
}

/**
 * Applies a change, records what the detail's activity shows, and publishes
 * "task.updated" for the task, then for the cards a crowded column renumbered,
 * then for tasks whose blockers changed (a task entering or leaving "done").
 */
export function updateTask(app: FastifyInstance, actor: MemberRow, row: TaskRow, patch: TaskPatch): Task {
  const db = app.db;
  const ws = row.workspace_id;
  const now = patch.at ?? app.clock();
  const status = patch.status === undefined ? row.status : checkStatus(db, ws, patch.status);
  if (patch.goalId && !db.prepare('SELECT 1 FROM goals WHERE id = ? AND workspace_id = ?').get(patch.goalId, ws)) return invalid('goalId');
  const moved = status !== row.status;
  let position = row.position;
  if (patch.position !== undefined) position = checkPosition(patch.position);
  else if (moved) position = endOfColumn(db, ws, status, row.parent_id);
  const others: string[] = [];
  db.transaction(() => {
    const next = {
      title: patch.title ?? row.title,
      body_md: patch.bodyMd === undefined ? row.body_md : patch.bodyMd || null,
      status,
      position,
      due_at: patch.dueAt === undefined ? row.due_at : patch.dueAt,
      progress: patch.progress ?? row.progress,
      goal_id: patch.goalId === undefined ? row.goal_id : patch.goalId,
    };
    db.prepare(
      `UPDATE tasks SET title = @title, body_md = @body_md, status = @status, position = @position, due_at = @due_at,
              progress = @progress, goal_id = @goal_id, updated_at = @updated_at WHERE id = @id`,
    ).run({ ...next, updated_at: now, id: row.id });
    if (moved) recordActivity(db, row.id, 'status_changed', { from: row.status, to: status }, actor.id, now);
    if (next.title !== row.title) recordActivity(db, row.id, 'renamed', { from: row.title, to: next.title }, actor.id, now);
    if (next.progress !== row.progress) recordActivity(db, row.id, 'progress_changed', { from: row.progress, to: next.progress }, actor.id, now);
    if (next.body_md !== row.body_md) recordActivity(db, row.id, 'edited', { field: 'bodyMd' }, actor.id, now);
    if (next.due_at !== row.due_at) recordActivity(db, row.id, 'edited', { field: 'dueAt', to: isoOrNull(next.due_at) }, actor.id, now);
    if (next.goal_id !== row.goal_id) recordActivity(db, row.id, 'edited', { field: 'goalId', to: next.goal_id }, actor.id, now);
    if (row.parent_id === null && (moved || patch.position !== undefined)) others.push(...renumberIfCrowded(db, ws, status, row.id));
    if (moved && (row.status === 'done') !== (status === 'done')) others.push(...blockedByThis(db, row.id));
  })();
  const task = taskById(db, row.id)!;
  app.hub.publish({ type: 'task.updated', taskId: row.id, task }, { workspaceId: ws });
  publishUpdated(app, ws, others.filter((id) => id !== row.id));
  if (moved) settleGoalAfterTaskMove(app, task.goalId, now);
  return task;
}

/** Tasks that wait for this one. */
function blockedByThis(db: Database.Database, taskId: string): string[] {
  return db
    .prepare(
      `SELECT task_id FROM task_links WHERE linked_task_id = ? AND kind = 'blocked_by'
       UNION SELECT linked_task_id FROM task_links WHERE task_id = ? AND kind = 'blocks'`,
    )
    .pluck()
    .all(taskId, taskId) as string[];
}

/**
 * Deletes a task with its subtasks (at any depth), comments, links and
 * deliverables, and publishes "task.deleted" for each removed task, then
 * "task.updated" for the parent and the linked tasks whose counters changed.
 */
export function deleteTask(app: FastifyInstance, row: TaskRow): void {
  const db = app.db;
  const ws = row.workspace_id;
  const ids = db
    .prepare(
      `WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT t.id FROM tasks t JOIN tree ON t.parent_id = tree.id)
       SELECT id FROM tree`,
    )
    .pluck()
    .all(row.id) as string[];
  const inTree = new Set(ids);
  const linked = new Set<string>();
  const links = db.prepare('SELECT task_id, linked_task_id FROM task_links WHERE task_id = ? OR linked_task_id = ?');
  for (const id of ids) {
    for (const l of links.all(id, id) as { task_id: string; linked_task_id: string }[]) {
      for (const other of [l.task_id, l.linked_task_id]) if (!inTree.has(other)) linked.add(other);
    }
  }
  const now = app.clock();
  db.transaction(() => {
    const files = db.prepare('SELECT upload_key FROM task_artifacts WHERE task_id = ?');
    for (const id of ids) for (const key of files.pluck().all(id) as string[]) dropUpload(db, key, now);
    db.prepare('DELETE FROM tasks WHERE id = ?').run(row.id);
  })();
  // Subtasks first, so that no list ever holds a subtask without its parent.
  for (const id of [...ids].reverse()) app.hub.publish({ type: 'task.deleted', taskId: id }, { workspaceId: ws });
  publishUpdated(app, ws, [...(row.parent_id ? [row.parent_id] : []), ...linked]);
  settleGoalAfterTaskMove(app, row.goal_id, now);
}

// Assignees

/** Assigns a member (idempotent: an existing assignment changes nothing and publishes nothing). */
export function assign(app: FastifyInstance, actor: MemberRow, row: TaskRow, memberId: string): boolean {
  const db = app.db;
  if (!workspaceMember(db, row.workspace_id, memberId)) return invalid('memberId');
  const now = app.clock();
  const added = db.transaction(() => {
    const n = db.prepare('INSERT OR IGNORE INTO task_assignees (task_id, member_id, created_at) VALUES (?, ?, ?)').run(row.id, memberId, now).changes;
    if (!n) return false;
    db.prepare('UPDATE tasks SET updated_at = ? WHERE id = ?').run(now, row.id);
    recordActivity(db, row.id, 'assigned', { memberId }, actor.id, now);
    return true;
  })();
  if (!added) return false;
  app.hub.publish({ type: 'task.assigned', taskId: row.id, memberId }, { workspaceId: row.workspace_id });
  publishUpdated(app, row.workspace_id, [row.id]);
  if (memberId !== actor.id) notify(app, memberId, { kind: 'task_assigned', title: `${actor.name} assigned you “${row.title}”`, link: taskLink(row.id), taskId: row.id });
  return true;
}

export function unassign(app: FastifyInstance, actor: MemberRow, row: TaskRow, memberId: string): boolean {
  const db = app.db;
  const now = app.clock();
  const removed = db.transaction(() => {
    const n = db.prepare('DELETE FROM task_assignees WHERE task_id = ? AND member_id = ?').run(row.id, memberId).changes;
    if (!n) return false;
    db.prepare('UPDATE tasks SET updated_at = ? WHERE id = ?').run(now, row.id);
    recordActivity(db, row.id, 'unassigned', { memberId }, actor.id, now);
    return true;
  })();
  if (!removed) return false;
  app.hub.publish({ type: 'task.unassigned', taskId: row.id, memberId }, { workspaceId: row.workspace_id });
  publishUpdated(app, row.workspace_id, [row.id]);
  return true;
}

export function setLabels(app: FastifyInstance, actor: MemberRow, row: TaskRow, raw: readonly string[]): Task {
  const db = app.db;
  const labels = cleanLabels(raw);
  const before = currentLabels(db, row.id);
  if (before.length === labels.length && before.every((l, i) => l === labels[i])) return taskById(db, row.id)!;
  const now = app.clock();
  db.transaction(() => {
    writeLabels(db, row.id, labels);
    db.prepare('UPDATE tasks SET updated_at = ? WHERE id = ?').run(now, row.id);
    recordActivity(db, row.id, 'labels_changed', { labels }, actor.id, now);
  })();
  publishUpdated(app, row.workspace_id, [row.id]);
  return taskById(db, row.id)!;
}

// Comments

interface CommentRow {
  id: string;
  task_id: string;
  member_id: string;
  body_md: string;
  attachments_json: string;
  created_at: number;
}

const toComment = (r: CommentRow): TaskComment => ({
  id: r.id,
  memberId: r.member_id,
  bodyMd: r.body_md,
  ts: iso(r.created_at),
  attachmentsJson: JSON.parse(r.attachments_json) as TaskComment['attachmentsJson'],
});

/**
 * Stores a comment, then publishes "task.comment.new" and after it
 * "task.updated" (the card's counter): in that order an open detail that
 * refetches on the update already holds the comment once. The mentioned
 * members and the assignees (never the author) are notified.
 */
export function addComment(
  app: FastifyInstance,
  author: MemberRow,
  row: TaskRow,
  bodyMd: string,
  mentions: readonly string[],
  options: { at?: number; quiet?: boolean } = {},
): TaskComment {
  const db = app.db;
  const now = options.at ?? app.clock();
  const c: CommentRow = { id: newId('tc'), task_id: row.id, member_id: author.id, body_md: bodyMd, attachments_json: '[]', created_at: now };
  db.transaction(() => {
    db.prepare('INSERT INTO task_comments (id, task_id, member_id, body_md, attachments_json, created_at) VALUES (@id, @task_id, @member_id, @body_md, @attachments_json, @created_at)').run(c);
    recordActivity(db, row.id, 'comment', { commentId: c.id }, author.id, now);
  })();
  const comment = toComment(c);
  if (options.quiet) return comment;
  app.hub.publish({ type: 'task.comment.new', taskId: row.id, comment }, { workspaceId: row.workspace_id });
  publishUpdated(app, row.workspace_id, [row.id]);
  const mentioned = new Set(mentions.filter((m) => m !== author.id && workspaceMember(db, row.workspace_id, m)));
  const assignees = (db.prepare('SELECT member_id FROM task_assignees WHERE task_id = ?').pluck().all(row.id) as string[]).filter(
    (m) => m !== author.id && !mentioned.has(m),
  );
  const body = bodyMd.length > 200 ? `${bodyMd.slice(0, 199)}…` : bodyMd;
  for (const m of mentioned) notify(app, m, { kind: 'task_comment', title: `${author.name} mentioned you on “${row.title}”`, body, link: taskLink(row.id), taskId: row.id });
  for (const m of assignees) notify(app, m, { kind: 'task_comment', title: `${author.name} commented on “${row.title}”`, body, link: taskLink(row.id), taskId: row.id });
  return comment;
}

/** Deletes a comment of the task: its author, or a workspace admin. */
export function deleteComment(app: FastifyInstance, who: MemberPrincipal, row: TaskRow, commentId: string): void {
  const db = app.db;
  const c = db.prepare('SELECT * FROM task_comments WHERE id = ? AND task_id = ?').get(commentId, row.id) as CommentRow | undefined;
  if (!c) return fail(404, 'not_found');
  if (c.member_id !== who.member.id && who.member.role !== 'admin') return fail(403, 'unauthorized');
  db.prepare('DELETE FROM task_comments WHERE id = ?').run(c.id);
  app.hub.publish({ type: 'task.comment.deleted', taskId: row.id, commentId: c.id }, { workspaceId: row.workspace_id });
  publishUpdated(app, row.workspace_id, [row.id]);
}

// Links

interface LinkRow {
  id: string;
  task_id: string;
  linked_task_id: string;
  kind: TaskLinkKind;
  created_at: number;
}

const INVERSE: Record<TaskLinkKind, TaskLinkKind> = { relates: 'relates', blocks: 'blocked_by', blocked_by: 'blocks' };

/**
 * Links two tasks of the workspace. A pair is linked once whichever side made
 * the link: linking again answers the existing link and publishes nothing.
 */
export function addLink(app: FastifyInstance, actor: MemberRow, row: TaskRow, linkedTaskId: string, kind: TaskLinkKind): { link: TaskLink; created: boolean } {
  const db = app.db;
  if (linkedTaskId === row.id) return invalid('linkedTaskId');
  const other = db.prepare('SELECT * FROM tasks WHERE id = ?').get(linkedTaskId) as TaskRow | undefined;
  if (!other || other.workspace_id !== row.workspace_id) return fail(404, 'not_found');
  const existing = db
    .prepare('SELECT * FROM task_links WHERE (task_id = ? AND linked_task_id = ?) OR (task_id = ? AND linked_task_id = ?)')
    .get(row.id, other.id, other.id, row.id) as LinkRow | undefined;
  if (existing) return { link: linkFrom(db, existing, row.id), created: false };
  const now = app.clock();
  const l: LinkRow = { id: newId('tl'), task_id: row.id, linked_task_id: other.id, kind, created_at: now };
  db.transaction(() => {
    db.prepare('INSERT INTO task_links (id, task_id, linked_task_id, kind, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)').run(l.id, l.task_id, l.linked_task_id, l.kind, actor.id, now);
    recordActivity(db, row.id, 'link_added', { linkedTaskId: other.id, kind }, actor.id, now);
    recordActivity(db, other.id, 'link_added', { linkedTaskId: row.id, kind: INVERSE[kind] }, actor.id, now);
  })();
  publishUpdated(app, row.workspace_id, [row.id, other.id]);
  return { link: linkFrom(db, l, row.id), created: true };
}

/** Removes a link from either of its tasks. */
export function removeLink(app: FastifyInstance, actor: MemberRow, row: TaskRow, linkId: string): void {
  const db = app.db;
  const l = db.prepare('SELECT * FROM task_links WHERE id = ? AND (task_id = ? OR linked_task_id = ?)').get(linkId, row.id, row.id) as LinkRow | undefined;
  if (!l) return fail(404, 'not_found');
  const now = app.clock();
  db.transaction(() => {
    db.prepare('DELETE FROM task_links WHERE id = ?').run(l.id);
    recordActivity(db, l.task_id, 'link_removed', { linkedTaskId: l.linked_task_id }, actor.id, now);
    recordActivity(db, l.linked_task_id, 'link_removed', { linkedTaskId: l.task_id }, actor.id, now);
  })();
  publishUpdated(app, row.workspace_id, [l.task_id, l.linked_task_id]);
}

function linkFrom(db: Database.Database, l: LinkRow, viewer: string): TaskLink {
  const mine = l.task_id === viewer;
  const linkedTaskId = mine ? l.linked_task_id : l.task_id;
  return { id: l.id, kind: mine ? l.kind : INVERSE[l.kind], linkedTaskId, linked: taskById(db, linkedTaskId) };
}

interface ActivityRow {
  id: string;
  kind: string;
  payload_json: string;
  actor_member_id: string | null;
  created_at: number;
}

/** The detail: subtasks by position, comments oldest first, links oldest first, the latest 50 activity entries newest first. */
export function taskDetail(db: Database.Database, row: TaskRow): TaskDetail {
  const comments = db.prepare('SELECT * FROM task_comments WHERE task_id = ? ORDER BY created_at, rowid').all(row.id) as CommentRow[];
  const links = db
    .prepare('SELECT * FROM task_links WHERE task_id = ? OR linked_task_id = ? ORDER BY created_at, rowid')
    .all(row.id, row.id) as LinkRow[];
  const activity = db
    .prepare('SELECT * FROM task_activity WHERE task_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 50')
    .all(row.id) as ActivityRow[];
  return {
    task: taskById(db, row.id)!,
    subtasks: tasksWhere(db, 't.parent_id = ?', [row.id], 't.position, t.created_at, t.id'),
    comments: comments.map(toComment),
    links: links.map((l) => linkFrom(db, l, row.id)),
    activity: activity.map(
      (a): TaskActivity => ({
        id: a.id,
        kind: a.kind,
        payload: JSON.parse(a.payload_json) as Record<string, unknown>,
        ts: iso(a.created_at),
        actorMemberId: a.actor_member_id,
      }),
    ),
  };
}

// Deliverables: stored as uploads of the workspace (so they count against its
// quota), read through an address under their task.

export interface ArtifactRow {
  id: string;
  task_id: string;
  upload_key: string;
  name: string;
  version: number;
  created_by: string;
  created_at: number;
}

type ArtifactListRow = ArtifactRow & { content_type: string; size: number; handle: string | null };

export const artifactUrl = (taskId: string, artifactId: string) => `/api/tasks/${taskId}/artifacts/${artifactId}/file`;

const toArtifact = (r: ArtifactListRow): TaskArtifact => ({
  id: r.id,
  name: r.name,
  contentType: r.content_type,
  size: r.size,
  version: r.version,
  createdBy: r.created_by,
  createdByHandle: r.handle ?? '',
  createdAt: iso(r.created_at),
  url: artifactUrl(r.task_id, r.id),
});

const ARTIFACT_SELECT = `
SELECT a.*, u.content_type, u.size, m.handle FROM task_artifacts a
  JOIN uploads u ON u.key = a.upload_key
  LEFT JOIN members m ON m.id = a.created_by`;

export function listArtifacts(db: Database.Database, taskId: string): TaskArtifact[] {
  return (db.prepare(`${ARTIFACT_SELECT} WHERE a.task_id = ? ORDER BY a.created_at, a.rowid`).all(taskId) as ArtifactListRow[]).map(toArtifact);
}

export function artifactOf(db: Database.Database, taskId: string, artifactId: string): ArtifactListRow {
  const r = db.prepare(`${ARTIFACT_SELECT} WHERE a.id = ? AND a.task_id = ?`).get(artifactId, taskId) as ArtifactListRow | undefined;
  if (!r) return fail(404, 'not_found');
  return r;
}

export interface ArtifactFile {
  name: string;
  contentType: string;
  data: Buffer;
}

/**
 * Tells everyone who may have the task open that its deliverables changed:
 * "task.updated" carrying the whole new list, so an open dialog replaces its
 * own (no refetch, and nothing listed twice however often it hears this).
 */
function publishArtifactsChanged(app: FastifyInstance, row: TaskRow): void {
  const task = taskById(app.db, row.id);
  if (!task) return;
  app.hub.publish({ type: 'task.updated', taskId: row.id, task, artifacts: listArtifacts(app.db, row.id) }, { workspaceId: row.workspace_id });
}

/**
 * Stores a deliverable and publishes the task's new list of them. An upload
 * with the name of one its uploader already put on the task replaces that one
 * as its next version (the earlier file is removed); the same name uploaded by
 * another member makes a deliverable of its own, since only a file's creator
 * may remove it.
 */
export function storeArtifact(
  app: FastifyInstance,
  author: MemberRow,
  row: TaskRow,
  file: ArtifactFile,
  options: { at?: number; quiet?: boolean } = {},
): TaskArtifact {
  const db = app.db;
  const now = options.at ?? app.clock();
  const earlier = db
    .prepare('SELECT * FROM task_artifacts WHERE task_id = ? AND name = ? AND created_by = ?')
    .get(row.id, file.name, author.id) as ArtifactRow | undefined;
  requireStorage(app, row.workspace_id, file.data.length, earlier ? uploadSize(db, earlier.upload_key) : 0);
  const key = newSecret(18);
  const id = newId('art');
  db.transaction(() => {
    insertUpload(
      db,
      { key, workspace_id: row.workspace_id, member_id: author.id, name: file.name, content_type: file.contentType, size: file.data.length, width: null, height: null, created_at: now },
      file.data,
    );
    if (earlier) {
      db.prepare('DELETE FROM task_artifacts WHERE id = ?').run(earlier.id);
      dropUpload(db, earlier.upload_key, now);
    }
    const version = (earlier?.version ?? 0) + 1;
    db.prepare('INSERT INTO task_artifacts (id, task_id, upload_key, name, version, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)').run(
      id,
      row.id,
      key,
      file.name,
      version,
      author.id,
      now,
    );
    recordActivity(db, row.id, 'uploaded', { name: file.name, version }, author.id, now);
  })();
  const artifact = toArtifact(artifactOf(db, row.id, id));
  if (!options.quiet) publishArtifactsChanged(app, row);
  return artifact;
}

/** Only the member who uploaded a deliverable may delete it; the task's new list is published. */
export function deleteArtifact(app: FastifyInstance, who: MemberPrincipal, row: TaskRow, artifactId: string): void {
  const db = app.db;
  const a = artifactOf(db, row.id, artifactId);
  if (a.created_by !== who.member.id) return fail(403, 'unauthorized');
  db.transaction(() => {
    db.prepare('DELETE FROM task_artifacts WHERE id = ?').run(a.id);
    dropUpload(db, a.upload_key, app.clock());
  })();
  publishArtifactsChanged(app, row);
}

export function artifactBlob(db: Database.Database, a: ArtifactRow): Buffer | undefined {
  return db.prepare('SELECT data FROM blobs WHERE key = ?').pluck().get(a.upload_key) as Buffer | undefined;
}
