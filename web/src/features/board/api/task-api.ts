// The board's calls to the server. Every id that goes into a path is encoded as one segment.
import { api } from '../../../shared/api/api-client';
import type { BoardStage, Task, TaskArtifact, TaskComment, TaskDetail } from '../../../../../protocol/src/tasks';
import { fetchAllPages } from './fetch-all-pages';

const seg = encodeURIComponent;

/** "/tasks/{id}" and any further segments, each encoded. */
export function taskPath(id: string, ...rest: string[]): string {
  return ['/tasks', seg(id), ...rest.map(seg)].join('/');
}

/**
 * The largest page the server gives: the list is read one request after another, so a board of 2 000
 * tasks takes 10 requests instead of 20 at its default size.
 */
const TASK_PAGE_SIZE = 200;

/** The whole task list; `onPage` hears each page's tasks as soon as that page is read. */
export async function fetchTasks(signal?: AbortSignal, onPage?: (tasks: Task[]) => void): Promise<{ tasks: Task[] }> {
  const { items } = await fetchAllPages<Task>(`/tasks?limit=${TASK_PAGE_SIZE}`, 'tasks', {
    ...(signal ? { signal } : {}),
    ...(onPage ? { onPage } : {}),
  });
  return { tasks: items };
}

export async function fetchBoardStages(signal?: AbortSignal): Promise<BoardStage[]> {
  const answer = await api.get<{ stages?: unknown }>('/board-stages', { signal });
  return Array.isArray(answer?.stages) ? (answer.stages as BoardStage[]) : [];
}

export const fetchTask = (id: string, signal?: AbortSignal) => api.get<TaskDetail>(taskPath(id), { signal });

export async function fetchTaskArtifacts(id: string, signal?: AbortSignal): Promise<TaskArtifact[]> {
  const answer = await api.get<{ artifacts?: unknown }>(taskPath(id, 'artifacts'), { signal });
  return Array.isArray(answer?.artifacts) ? (answer.artifacts as TaskArtifact[]) : [];
}

/** The created task, when the answer carries one. */
function taskOf(answer: unknown): Task | null {
  const task = (answer as { task?: unknown } | null | undefined)?.task;
  return task !== null && typeof task === 'object' && typeof (task as Task).id === 'string' ? (task as Task) : null;
}

export async function createCard(title: string, status: string, assignees: string[]): Promise<Task | null> {
  return taskOf(await api.post('/tasks', { title, status, assignees }));
}

export async function createSubtask(parentId: string, title: string): Promise<Task | null> {
  return taskOf(await api.post('/tasks', { title, parentId }));
}

export type TaskEdit =
  | { title: string }
  | { bodyMd: string }
  | { status: string }
  | { dueAt: string | null }
  | { progress: number }
  | { status: string; position: number };

export const patchTask = (id: string, edit: TaskEdit) => api.patch(taskPath(id), edit);
export const deleteTask = (id: string) => api.del(taskPath(id));

export async function postComment(taskId: string, bodyMd: string, mentions: string[]): Promise<TaskComment | null> {
  const answer = await api.post<{ comment?: unknown }>(taskPath(taskId, 'comments'), { bodyMd, mentions });
  const comment = answer?.comment;
  return comment !== null && typeof comment === 'object' && typeof (comment as TaskComment).id === 'string' ? (comment as TaskComment) : null;
}

export const deleteComment = (taskId: string, commentId: string) => api.del(taskPath(taskId, 'comments', commentId));
export const addLink = (taskId: string, linkedTaskId: string) => api.post(taskPath(taskId, 'links'), { linkedTaskId, kind: 'relates' });
export const removeLink = (taskId: string, linkId: string) => api.del(taskPath(taskId, 'links', linkId));
export const putLabels = (taskId: string, labels: string[]) => api.put(taskPath(taskId, 'labels'), { labels });
export const assignMember = (taskId: string, memberId: string) => api.post(taskPath(taskId, 'assignees'), { memberId });
export const unassignMember = (taskId: string, memberId: string) => api.del(taskPath(taskId, 'assignees', memberId));
export const uploadArtifact = (taskId: string, file: File) => api.upload(taskPath(taskId, 'artifacts'), file);
export const deleteArtifact = (taskId: string, artifactId: string) => api.del(taskPath(taskId, 'artifacts', artifactId));
