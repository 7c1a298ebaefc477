// Applies the realtime "task." events to the board's cached entries.
import type { QueryClient } from '@tanstack/react-query';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { taskArtifactsKey, taskKey, tasksKey } from '../api/task-queries';
import type { TaskArtifact, TaskDetail } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';
import { applyTaskArtifactsEvent, applyTaskDetailEvent, applyTasksEvent, refetchesTaskDetail } from './task-patches';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

/** One event applied to the cache: the task list, and the detail and deliverables of the task it names when those are cached. */
export function applyBoardEvent(client: QueryClient, event: BusEvent): void {
  if (!event.type.startsWith('task.')) return;
  const before = client.getQueryData<TasksData>(tasksKey);
  const after = applyTasksEvent(before, event);
  if (after !== before) {
    client.setQueryData<TasksData>(tasksKey, after);
    // A list made of one event's task is not the server's list: the next screen to show it fetches it whole.
    if (before === undefined) void client.invalidateQueries({ queryKey: tasksKey, refetchType: 'none' });
  }
  const id = event.taskId;
  if (typeof id !== 'string') return;
  const artifactsKey = taskArtifactsKey(id);
  const artifacts = client.getQueryData<TaskArtifact[]>(artifactsKey);
  // Only a list someone has read is kept up to date; a dialog opened later fetches its own.
  if (artifacts !== undefined) {
    const next = applyTaskArtifactsEvent(artifacts, event);
    if (next !== artifacts) client.setQueryData<TaskArtifact[]>(artifactsKey, next);
  }
  const key = taskKey(id);
  if (client.getQueryData<TaskDetail>(key) === undefined) return;
  if (refetchesTaskDetail(event)) {
    void client.invalidateQueries({ queryKey: key });
    return;
  }
  client.setQueryData<TaskDetail>(key, (detail) => applyTaskDetailEvent(detail, event));
}

/** Listens for task events for as long as the returned function is not called. */
export function startBoardLive(client: QueryClient, source: EventSource): () => void {
  return source.on((event) => applyBoardEvent(client, event));
}
