// The goal records the goals page reads, as the server sends them.

export interface Goal {
  id: string;
  title: string;
  bodyMd: string | null;
  /** "goal" or "project". */
  kind: string;
  status: string;
  parentGoalId: string | null;
  taskCounts: { total: number; done: number };
}

/** The ["goals"] entry: every page of the list, in page order. */
export interface GoalsData {
  goals: Goal[];
}
