// How realtime events (and the answers of the board's own requests) change the cached tasks.
import type { BusEvent } from '../../../shared/realtime/bus-event';
import type { Task, TaskArtifact, TaskComment, TaskDetail } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function isTask(value: unknown): value is Task {
  return isRecord(value) && typeof value.id === 'string';
}

function isComment(value: unknown): value is TaskComment {
  return isRecord(value) && typeof value.id === 'string';
}

/** Adds a task unless one with its id is cached; without a list yet, the list is that task. */
export function addTask(data: TasksData | undefined, task: Task): TasksData {
  if (!data) return { tasks: [task] };
  if (data.tasks.some((t) => t.id === task.id)) return data;
  return { tasks: [...data.tasks, task] };
}

/**
 * The ["tasks"] entry with one more page of the list read: a task already cached (a live event brought it
 * while the page was on its way) keeps the cached record.
 */
export function addTaskPage(data: TasksData | undefined, page: readonly Task[]): TasksData {
  if (!data) return { tasks: [...page] };
  const cached = new Set(data.tasks.map((t) => t.id));
  const fresh = page.filter((t) => !cached.has(t.id));
  return fresh.length === 0 ? data : { tasks: [...data.tasks, ...fresh] };
}

/** The ["tasks"] entry after a "task." event; other events leave it as it is. */
export function applyTasksEvent(data: TasksData | undefined, event: BusEvent): TasksData | undefined {
  switch (event.type) {
    case 'task.new':
      return isTask(event.task) ? addTask(data, event.task) : data;
    case 'task.updated': {
      const task = event.task;
      if (!data || !isTask(task) || !data.tasks.some((t) => t.id === task.id)) return data;
      return { tasks: data.tasks.map((t) => (t.id === task.id ? task : t)) };
    }
    case 'task.deleted': {
      const id = event.taskId;
      if (!data || typeof id !== 'string' || !data.tasks.some((t) => t.id === id)) return data;
      return { tasks: data.tasks.filter((t) => t.id !== id) };
    }
    default:
      return data;
  }
}

/** Adds a comment to a detail unless one with its id is there. */
export function addComment(detail: TaskDetail | undefined, comment: TaskComment): TaskDetail | undefined {
  if (!detail) return detail;
  const comments = Array.isArray(detail.comments) ? detail.comments : [];
  if (comments.some((c) => c.id === comment.id)) return detail;
  return { ...detail, comments: [...comments, comment] };
}

/** The ["task", id] entry after a comment event for that task. */
export function applyTaskDetailEvent(detail: TaskDetail | undefined, event: BusEvent): TaskDetail | undefined {
  if (!detail) return detail;
  switch (event.type) {
    case 'task.comment.new':
      return isComment(event.comment) ? addComment(detail, event.comment) : detail;
    case 'task.comment.deleted': {
      const id = event.commentId;
      const comments = Array.isArray(detail.comments) ? detail.comments : [];
      if (typeof id !== 'string' || !comments.some((c) => c.id === id)) return detail;
      return { ...detail, comments: comments.filter((c) => c.id !== id) };
    }
    default:
      return detail;
  }
}

function isArtifact(value: unknown): value is TaskArtifact {
  return isRecord(value) && typeof value.id === 'string' && typeof value.name === 'string';
}

/**
 * The ["task-artifacts", id] entry after an event for that task: an update that carries the task's
 * deliverables (an upload or a delete, by anyone, in any tab) replaces the list with them, each id once;
 * any other event leaves it as it is.
 */
export function applyTaskArtifactsEvent(list: TaskArtifact[] | undefined, event: BusEvent): TaskArtifact[] | undefined {
  if (event.type !== 'task.updated' || !Array.isArray(event.artifacts)) return list;
  const seen = new Set<string>();
  const next: TaskArtifact[] = [];
  for (const a of event.artifacts as unknown[]) {
    if (!isArtifact(a) || seen.has(a.id)) continue;
    seen.add(a.id);
    next.push(a);
  }
  return next;
}

/**
 * Events after which a cached detail is fetched again. After a deletion the read finds the task gone, and
 * a dialog left open on it says so.
 */
export function refetchesTaskDetail(event: BusEvent): boolean {
  return event.type === 'task.updated' || event.type === 'task.assigned' || event.type === 'task.unassigned' || event.type === 'task.deleted';
}
