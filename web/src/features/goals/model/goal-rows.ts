// What the goals page shows of each goal.
import type { Task } from '../../board';
import type { Goal } from '../../../../../protocol/src/tasks';
import { phraseTable } from '../../../shared/i18n/phrase';
import { translateText, type TextValues } from '../../../shared/i18n/translate';

type Tx = (phrase: string, values?: TextValues) => string;
const english: Tx = (phrase, values) => translateText('en', phrase, values);

export const GOAL_STATUS_LABELS: Readonly<Record<string, string>> = phraseTable({
  open: 'state\u0004Open',
  planning: 'Planning…',
  in_progress: 'In progress',
  parked: 'Parked',
  done: 'Done',
  archived: 'Archived',
});

/** A task's status as its goal row names it. */
const TASK_STATUS_WORDS: Readonly<Record<string, string>> = phraseTable({
  backlog: 'backlog',
  in_progress: 'in progress',
  blocked: 'blocked',
  review: 'review',
  done: 'done',
});

/** The English word of a task status (`tx` translates it); an unknown status as it came. */
export function taskStatusWord(status: string): string {
  return Object.prototype.hasOwnProperty.call(TASK_STATUS_WORDS, status) ? TASK_STATUS_WORDS[status]! : status;
}

export const PROMPT_MAX = 4000;

export function statusLabel(status: string): string {
  return Object.prototype.hasOwnProperty.call(GOAL_STATUS_LABELS, status) ? GOAL_STATUS_LABELS[status]! : status;
}

/** The goals the page lists (and counts as active): every one that is not archived, in the cached order. */
export function listedGoals(goals: readonly Goal[]): Goal[] {
  return goals.filter((g) => g.status !== 'archived');
}

/** Parents a new goal may take: projects first, then other goals, none archived. */
export function parentChoices(goals: readonly Goal[], tx: Tx = english): { id: string; label: string }[] {
  const listed = listedGoals(goals);
  return [
    ...listed.filter((g) => g.kind === 'project').map((g) => ({ id: g.id, label: tx('◇ Project: {title}', { title: g.title }) })),
    ...listed.filter((g) => g.kind !== 'project').map((g) => ({ id: g.id, label: tx('Goal: {title}', { title: g.title }) })),
  ];
}

export interface GoalProgress {
  done: number;
  total: number;
  /** Width of the bar, whole percent. */
  percent: number;
}

export function goalProgress(goal: Goal): GoalProgress | null {
  const total = Number(goal.taskCounts?.total) || 0;
  const done = Number(goal.taskCounts?.done) || 0;
  if (total <= 0) return null;
  return { done, total, percent: Math.round((done / total) * 100) };
}

/** "Ask my bot" is offered on a goal without any task that is not being planned. */
export function offersAskBot(goal: Goal): boolean {
  return (Number(goal.taskCounts?.total) || 0) === 0 && goal.status !== 'planning';
}

/** The parent line: in a project, or under a goal; null when not nested or the parent is unknown. */
export function parentLine(goal: Goal, all: readonly Goal[]): { kind: 'project' | 'goal'; title: string } | null {
  if (!goal.parentGoalId) return null;
  const parent = all.find((g) => g.id === goal.parentGoalId);
  if (!parent) return null;
  return { kind: parent.kind === 'project' ? 'project' : 'goal', title: parent.title };
}

/** The goal's tasks from the board's list (subtasks included), by status text. */
export function goalTasks(tasks: readonly Task[], goalId: string): Task[] {
  return tasks.filter((t) => t.goalId === goalId).sort((a, b) => a.status.localeCompare(b.status));
}

const KOREAN_REQUEST = '이 목표를 위한 작은 작업 세 가지와 완료 확인 방법을 제안해 주세요. 아직 카드를 만들거나 작업을 시작하지 마세요.';
const ENGLISH_REQUEST = 'Suggest three small tasks and completion checks for this goal. Do not create cards or start work yet.';

/** The request handed to the user's bot, at most 4000 characters. */
export function planPrompt(goal: Pick<Goal, 'title' | 'bodyMd'>, lang: string): string {
  const request = lang === 'ko' ? KOREAN_REQUEST : ENGLISH_REQUEST;
  const goalWord = lang === 'ko' ? '목표: ' : 'Goal: ';
  return `${request}\n${goalWord}${goal.title}\n${goal.bodyMd ?? ''}`.slice(0, PROMPT_MAX);
}
