// The board's query entries and their hooks.
import { queryOptions, useQuery, type QueryClient } from '@tanstack/react-query';
import { ApiError } from '../../../shared/api/api-client';
import type { TaskDetail } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';
import { addTaskPage } from '../live/task-patches';
import { fetchBoardStages, fetchTask, fetchTaskArtifacts, fetchTasks } from './task-api';

export const tasksKey = ['tasks'] as const;
export const taskKey = (id: string) => ['task', id] as const;
export const taskArtifactsKey = (id: string) => ['task-artifacts', id] as const;
export const boardStagesKey = ['platform', 'stages'] as const;

/**
 * The whole task list. The first read puts each page into the cache as it comes, so that screens draw
 * from the first page on while the rest is read; a later read keeps the list it has until the new one is
 * whole, so that a refetch never shows a shorter list for a moment.
 */
async function readTasks(client: QueryClient, signal: AbortSignal): Promise<TasksData> {
  if (client.getQueryData<TasksData>(tasksKey) !== undefined) return fetchTasks(signal);
  const whole = await fetchTasks(signal, (page) => client.setQueryData<TasksData>(tasksKey, (data) => addTaskPage(data, page)));
  // The cached list holds the same pages, with the live events that came meanwhile applied.
  return client.getQueryData<TasksData>(tasksKey) ?? whole;
}

export const tasksQueryOptions = () =>
  queryOptions<TasksData>({ queryKey: tasksKey, queryFn: ({ signal, client }) => readTasks(client, signal), staleTime: 15_000 });

/** The server has no such task (never had, or it was deleted): asking again will not bring it back. */
export const isTaskGone = (error: unknown) => error instanceof ApiError && error.status === 404;

export const taskQueryOptions = (id: string | null | undefined) =>
  queryOptions<TaskDetail>({
    queryKey: taskKey(id ?? ''),
    queryFn: ({ signal }) => fetchTask(id ?? '', signal),
    staleTime: 10_000,
    enabled: !!id,
    retry: (failures, error) => !isTaskGone(error) && failures < 3,
  });

export const taskArtifactsQueryOptions = (id: string | null | undefined) =>
  queryOptions({
    queryKey: taskArtifactsKey(id ?? ''),
    queryFn: ({ signal }) => fetchTaskArtifacts(id ?? '', signal),
    staleTime: 10_000,
    enabled: !!id,
  });

export const boardStagesQueryOptions = () => queryOptions({ queryKey: boardStagesKey, queryFn: ({ signal }) => fetchBoardStages(signal) });

// The live patches of these entries are held page-wide by the app (startBoardLive).

/** Every task of the workspace (subtasks included), live. */
/** The task list; `enabled` false holds the request back (the list stays pending). */
export function useTasks(enabled = true) {
  return useQuery({ ...tasksQueryOptions(), enabled });
}

/** One task's detail, live; disabled without an id. */
export function useTask(id: string | null | undefined) {
  return useQuery(taskQueryOptions(id));
}

export function useTaskArtifacts(id: string | null | undefined) {
  return useQuery(taskArtifactsQueryOptions(id));
}

/**
 * How long a stages answer spares the board's mount a new request. The entry is stale at once, but the
 * answer the first screen asked for with the user record comes in just before the board mounts: asking
 * again then would only repeat it.
 */
export const STAGES_FRESH_FOR_MOUNT_MS = 5_000;

export function useBoardStages() {
  return useQuery({
    ...boardStagesQueryOptions(),
    refetchOnMount: (query) => Date.now() - query.state.dataUpdatedAt >= STAGES_FRESH_FOR_MOUNT_MS,
  });
}
