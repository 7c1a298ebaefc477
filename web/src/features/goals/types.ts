// The goals page's own view of the goal list; the records themselves are the server's (protocol/src/tasks).
import type { Goal } from '../../../../protocol/src/tasks';

/** The ["goals"] entry: every page of the list, in page order. */
export interface GoalsData {
  goals: Goal[];
}
