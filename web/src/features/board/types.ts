// The board's own view of the task list; the records themselves are the server's (protocol/src/tasks).
import type { Task } from '../../../../protocol/src/tasks';

/** The ["tasks"] entry: every page of the list, in page order. */
export interface TasksData {
  tasks: Task[];
}
