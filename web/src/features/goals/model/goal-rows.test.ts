import { describe, expect, it } from 'vitest';
import type { Task } from '../../board';
import { newGoalBody } from '../api/goals-api';
import type { Goal } from '../../../../../protocol/src/tasks';
import { goalProgress, goalTasks, listedGoals, offersAskBot, parentChoices, parentLine, planPrompt, statusLabel } from './goal-rows';

const goal = (id: string, over: Partial<Goal> = {}): Goal => ({
  id,
  title: id.toUpperCase(),
  bodyMd: null,
  kind: 'goal',
  status: 'in_progress',
  parentGoalId: null,
  taskCounts: { total: 0, done: 0 },
  createdAt: '2025-03-01T10:00:00Z',
  updatedAt: '2025-03-01T10:00:00Z',
  ...over,
});

const goals = [
  goal('p', { kind: 'project' }),
  goal('g', { parentGoalId: 'p' }),
  goal('h', { parentGoalId: 'g' }),
  goal('old', { status: 'archived', kind: 'project' }),
];

describe('goal rows', () => {
  it('leaves archived goals out of the list, the count and the parents', () => {
    expect(listedGoals(goals).map((g) => g.id)).toEqual(['p', 'g', 'h']);
    expect(parentChoices(goals)).toEqual([
      { id: 'p', label: '◇ Project: P' },
      { id: 'g', label: 'Goal: G' },
      { id: 'h', label: 'Goal: H' },
    ]);
  });

  it.each([
    ['in a project', 'g', { kind: 'project', title: 'P' }],
    ['under a goal', 'h', { kind: 'goal', title: 'G' }],
    ['top-level', 'p', null],
  ])('names the parent %s', (_name, id, expected) => {
    expect(parentLine(goals.find((g) => g.id === id)!, goals)).toEqual(expected);
  });

  it.each([
    [3, 7, { done: 3, total: 7, percent: 43 }],
    [7, 7, { done: 7, total: 7, percent: 100 }],
    [0, 0, null],
  ])('%i of %i tasks done', (done, total, expected) => {
    expect(goalProgress(goal('x', { taskCounts: { done, total } }))).toEqual(expected);
  });

  it.each([
    ['no tasks, in progress', goal('x'), true],
    ['no tasks, planning', goal('x', { status: 'planning' }), false],
    ['with tasks', goal('x', { taskCounts: { total: 1, done: 0 } }), false],
  ])('offers "Ask my bot": %s', (_name, g, expected) => {
    expect(offersAskBot(g)).toBe(expected);
  });

  it('labels statuses, unknown ones as they are', () => {
    expect(['planning', 'parked', 'someday'].map(statusLabel)).toEqual(['Planning…', 'Parked', 'someday']);
  });

  it('lists a goal\'s tasks, subtasks included, by status', () => {
    const tasks = [
      { id: 'a', goalId: 'g', status: 'review', parentId: null },
      { id: 'b', goalId: 'h', status: 'backlog', parentId: null },
      { id: 'c', goalId: 'g', status: 'backlog', parentId: 'a' },
      { id: 'd', goalId: 'g', status: 'done', parentId: null },
    ] as Task[];
    expect(goalTasks(tasks, 'g').map((t) => t.id)).toEqual(['c', 'd', 'a']);
  });

  it('cuts the plan prompt to 4000 characters', () => {
    const prompt = planPrompt({ title: 'Ship it', bodyMd: 'x'.repeat(5000) }, 'en');
    expect(prompt).toHaveLength(4000);
    expect(prompt.startsWith('Suggest three small tasks and completion checks for this goal. Do not create cards or start work yet.\nGoal: Ship it\n')).toBe(true);
    expect(planPrompt({ title: 'T', bodyMd: null }, 'ko')).not.toContain('Suggest');
  });

  it.each([
    ['a goal with a parent', { title: ' G ', bodyMd: ' ', kind: 'goal' as const, parentGoalId: 'p' }, { title: 'G', kind: 'goal', status: 'in_progress', parentGoalId: 'p' }],
    ['a project never has one', { title: 'P', bodyMd: 'why ', kind: 'project' as const, parentGoalId: 'p' }, { title: 'P', bodyMd: 'why', kind: 'project', status: 'in_progress' }],
  ])('creates %s', (_name, input, body) => {
    expect(newGoalBody(input)).toEqual(body);
  });
});
