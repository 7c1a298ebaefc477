// Applies the realtime "task." events to the board's cached entries.
import type { QueryClient } from '@tanstack/react-query';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { taskKey, tasksKey } from '../api/task-queries';
import type { TaskDetail } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';
import { applyTaskDetailEvent, applyTasksEvent, refetchesTaskDetail } from './task-patches';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

/** One event applied to the cache: the task list, and the detail of the task it names when that is cached. */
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
