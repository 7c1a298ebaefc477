// Public entry of the board feature: what other features may use of it.
export { fetchAllPages, PAGE_LIMIT } from './api/fetch-all-pages';
export { endBoardVisits, latestUpdate, moveBoardSeen, newTaskCount, readBoardSeen, type TaskStamp } from './model/board-seen';
export { tasksKey, tasksQueryOptions, useTask, useTaskArtifacts, useTasks } from './api/task-queries';
export type { Task } from '../../../../protocol/src/tasks';
