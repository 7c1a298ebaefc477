// The task board and goals: answers of "/tasks", "/board-stages" and "/goals",
// and the realtime events that keep them live. Times are ISO-8601 texts.

/** The stage ids every board has; a workspace may add stages of its own. */
export type DefaultStage = 'backlog' | 'in_progress' | 'blocked' | 'review' | 'done';

export interface TaskVerification {
  /** "pass", or anything else for a failed check. */
  verdict: string;
  score: number | null;
  rationale: string | null;
}

export interface Task {
  id: string;
  title: string;
  bodyMd: string | null;
  /** A stage id. */
  status: string;
  /** Order within the column, ascending; may be fractional or negative. */
  position: number;
  createdAt: string;
  updatedAt: string;
  /** Set on subtasks; only tasks without it are cards. */
  parentId: string | null;
  goalId: string | null;
  /** Member ids, people and agents, in the order they were assigned. */
  assignees: string[];
  labels: string[];
  /** 0 to 100. */
  progress: number;
  dueAt: string | null;
  /** Unfinished tasks this one waits for. */
  blockedBy: string[];
  verification: TaskVerification | null;
  subtaskCount: number;
  commentCount: number;
  linkCount: number;
}

/** GET /tasks: one page, oldest first; `nextCursor` is null on the last page. */
export interface TaskPage {
  tasks: Task[];
  nextCursor: string | null;
}

export interface BoardStage {
  stage: string;
  title: string;
  position: number;
}

export interface BoardStageList {
  stages: BoardStage[];
}

export interface TaskComment {
  id: string;
  memberId: string;
  bodyMd: string;
  ts: string;
  attachmentsJson: import('./api.js').Attachment[];
}

/** "relates", "blocks" or "blocked_by", read from the side of the task it is listed under. */
export type TaskLinkKind = 'relates' | 'blocks' | 'blocked_by';

export interface TaskLink {
  id: string;
  kind: TaskLinkKind;
  linkedTaskId: string;
  linked: Task | null;
}

export interface TaskActivity {
  id: string;
  /** created, status_changed, renamed, progress_changed, assigned, unassigned, labels_changed, link_added, link_removed, comment, planned, edited, uploaded. */
  kind: string;
  payload: Record<string, unknown>;
  ts: string;
  actorMemberId: string | null;
}

/** GET /tasks/{id}: subtasks by position, comments oldest first, activity newest first (at most 50). */
export interface TaskDetail {
  task: Task;
  subtasks: Task[];
  comments: TaskComment[];
  links: TaskLink[];
  activity: TaskActivity[];
}

/** A deliverable of a task. `url` reads the file with the session, or with a file token as `?ft=`. */
export interface TaskArtifact {
  id: string;
  name: string;
  contentType: string;
  size: number;
  version: number;
  createdBy: string;
  createdByHandle: string;
  createdAt: string;
  url: string;
}

export interface TaskArtifactList {
  artifacts: TaskArtifact[];
}

export type GoalKind = 'goal' | 'project';
export type GoalStatus = 'open' | 'planning' | 'in_progress' | 'parked' | 'done' | 'archived';

export interface Goal {
  id: string;
  title: string;
  bodyMd: string | null;
  kind: GoalKind;
  status: GoalStatus;
  parentGoalId: string | null;
  /** Tasks (subtasks included) whose `goalId` is this goal. */
  taskCounts: { total: number; done: number };
  createdAt: string;
  updatedAt: string;
}

/** GET /goals: one page, newest first. */
export interface GoalPage {
  goals: Goal[];
  nextCursor: string | null;
}

// Realtime events, to every connection of the workspace.

export interface TaskNewEvent {
  type: 'task.new';
  task: Task;
}

export interface TaskUpdatedEvent {
  type: 'task.updated';
  taskId: string;
  task: Task;
  /** The task's whole list of deliverables, present when an upload or a delete changed it. */
  artifacts?: TaskArtifact[];
}

export interface TaskDeletedEvent {
  type: 'task.deleted';
  taskId: string;
}

export interface TaskAssignedEvent {
  type: 'task.assigned' | 'task.unassigned';
  taskId: string;
  memberId: string;
}

export interface TaskCommentNewEvent {
  type: 'task.comment.new';
  taskId: string;
  comment: TaskComment;
}

export interface TaskCommentDeletedEvent {
  type: 'task.comment.deleted';
  taskId: string;
  commentId: string;
}

export interface GoalNewEvent {
  type: 'goal.new';
  goal: Goal;
}

export interface GoalUpdatedEvent {
  type: 'goal.updated';
  goalId: string;
  goal: Goal;
}

export interface GoalDeletedEvent {
  type: 'goal.deleted';
  goalId: string;
}

export type BoardEvent =
  | TaskNewEvent
  | TaskUpdatedEvent
  | TaskDeletedEvent
  | TaskAssignedEvent
  | TaskCommentNewEvent
  | TaskCommentDeletedEvent
  | GoalNewEvent
  | GoalUpdatedEvent
  | GoalDeletedEvent;
