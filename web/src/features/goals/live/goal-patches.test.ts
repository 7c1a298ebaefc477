import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { goalsKey } from '../api/goals-api';
import type { Goal } from '../../../../../protocol/src/tasks';
import type { GoalsData } from '../types';
import { applyGoalsEvent } from './goal-patches';
import { GOALS_REFRESH_MS, startGoalsLive } from './goals-live';
import { testQueryClient } from '../../../../tests/render';

const goal = (id: string, title = id) => ({ id, title, kind: 'goal', status: 'open', parentGoalId: null, bodyMd: null, taskCounts: { total: 0, done: 0 } }) as Goal;
const titles = (data: GoalsData | undefined) => data?.goals.map((g) => `${g.id}:${g.title}`);

describe('live patches of the goals', () => {
  const cached: GoalsData = { goals: [goal('a'), goal('b')] };
  it.each<[string, GoalsData | undefined, BusEvent, string[] | undefined, boolean]>([
    ['a new goal goes first', cached, { type: 'goal.new', goal: goal('c') }, ['c:c', 'a:a', 'b:b'], false],
    ['a new goal already cached changes nothing', cached, { type: 'goal.new', goal: goal('a', 'x') }, ['a:a', 'b:b'], false],
    ['a new goal without a list yet is the list', undefined, { type: 'goal.new', goal: goal('c') }, ['c:c'], false],
    ['an update replaces the goal', cached, { type: 'goal.updated', goalId: 'a', goal: goal('a', 'A2') }, ['a:A2', 'b:b'], false],
    ['an update without the goal refetches', cached, { type: 'goal.updated', goalId: 'a' }, ['a:a', 'b:b'], true],
    ['a deletion removes the goal', cached, { type: 'goal.deleted', goalId: 'b' }, ['a:a'], false],
  ])('%s', (_name, before, event, after, invalidate) => {
    const patch = applyGoalsEvent(before, event);
    expect(titles(patch.data)).toEqual(after);
    expect(patch.invalidate).toBe(invalidate);
  });
});

describe('the goals listener', () => {
  afterEach(() => vi.useRealTimers());

  function setup() {
    vi.useFakeTimers();
    const client = testQueryClient();
    const invalidate = vi.spyOn(client, 'invalidateQueries').mockResolvedValue(undefined);
    let listener: (event: BusEvent) => void = () => {};
    const off = startGoalsLive(client, { on: (fn) => ((listener = fn), () => undefined) });
    return { client, invalidate, emit: (e: BusEvent) => listener(e), off };
  }

  it('refetches the goals once per burst of task events', async () => {
    const { invalidate, emit, off } = setup();
    for (let i = 0; i < 12; i++) emit({ type: i % 2 ? 'task.updated' : 'task.comment.new', taskId: 't' + i });
    expect(invalidate).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(GOALS_REFRESH_MS);
    expect(invalidate).toHaveBeenCalledTimes(1);
    expect(invalidate).toHaveBeenLastCalledWith({ queryKey: goalsKey });
    emit({ type: 'task.new', taskId: 'x' });
    await vi.advanceTimersByTimeAsync(GOALS_REFRESH_MS);
    expect(invalidate).toHaveBeenCalledTimes(2);
    off();
  });

  it('patches goal events at once and refetches for an update without its goal', () => {
    const { client, invalidate, emit, off } = setup();
    client.setQueryData(goalsKey, { goals: [goal('a')] });
    emit({ type: 'goal.new', goal: goal('b') });
    expect(titles(client.getQueryData<GoalsData>(goalsKey))).toEqual(['b:b', 'a:a']);
    expect(invalidate).not.toHaveBeenCalled();
    emit({ type: 'goal.updated', goalId: 'a' });
    expect(invalidate).toHaveBeenCalledWith({ queryKey: goalsKey });
    off();
  });

  it('stops with no refresh left pending', async () => {
    const { invalidate, emit, off } = setup();
    emit({ type: 'task.updated', taskId: 't' });
    off();
    await vi.advanceTimersByTimeAsync(GOALS_REFRESH_MS * 2);
    expect(invalidate).not.toHaveBeenCalled();
  });
});
