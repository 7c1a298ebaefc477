import type { Task } from '../../../protocol/src/tasks';

/** A top-level task in the backlog with nothing on it: the fields a test names replace the defaults. */
export function makeTask(fields: Partial<Task> & Pick<Task, 'id'>): Task {
  return {
    title: fields.id,
    bodyMd: null,
    status: 'backlog',
    position: 1,
    createdAt: '2025-01-01T00:00:00Z',
    updatedAt: '2025-01-01T00:00:00Z',
    parentId: null,
    goalId: null,
    assignees: [],
    labels: [],
    progress: 0,
    dueAt: null,
    blockedBy: [],
    verification: null,
    subtaskCount: 0,
    commentCount: 0,
    linkCount: 0,
    ...fields,
  };
}
