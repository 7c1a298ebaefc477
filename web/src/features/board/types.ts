// The task records the board reads, as the server sends them.
import type { Attachment } from '../../../../protocol/src/api';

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
  /** Order within the column; may be fractional. */
  position: number;
  createdAt: string;
  updatedAt: string;
  parentId: string | null;
  goalId: string | null;
  assignees: string[];
  labels: string[];
  progress: number;
  dueAt: string | null;
  blockedBy: string[];
  verification: TaskVerification | null;
  subtaskCount: number;
  commentCount: number;
  linkCount: number;
}

export interface TaskComment {
  id: string;
  memberId: string;
  bodyMd: string;
  ts: string;
  attachmentsJson: Attachment[];
}

export interface TaskLink {
  id: string;
  kind: string;
  linkedTaskId: string;
  linked: Task | null;
}

export interface TaskActivity {
  id: string;
  kind: string;
  payload: Record<string, unknown> | null;
  ts: string;
  actorMemberId: string | null;
}

export interface TaskDetail {
  task: Task;
  subtasks: Task[];
  comments: TaskComment[];
  links: TaskLink[];
  activity: TaskActivity[];
}

export interface TaskArtifact {
  id: string;
  name: string;
  contentType: string;
  size: number;
  version: number;
  createdBy: string;
  createdByHandle: string;
  /** Where the file is read (the viewer's address). */
  url: string;
}

export interface BoardStageRecord {
  stage: string;
  title: string;
  position: number;
}

/** The ["tasks"] entry: every page of the list, in page order. */
export interface TasksData {
  tasks: Task[];
}
