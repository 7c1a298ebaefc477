import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '../../../../tests/fakes/tasks';
import { boardColumns, DEFAULT_STAGES } from '../model/board-model';
import { CLOCK_STEP_MS, useMinuteClock } from './use-minute-clock';

const START = Date.UTC(2026, 5, 1, 12, 0, 30);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => vi.useRealTimers());

describe('the board clock', () => {
  it('keeps one time across renders and moves on once a minute', () => {
    const { result, rerender } = renderHook(() => useMinuteClock());
    const first = result.current;
    expect(first).toBe(START);
    act(() => void vi.advanceTimersByTime(CLOCK_STEP_MS - 1));
    rerender();
    rerender();
    expect(result.current).toBe(first);
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current).toBe(START + CLOCK_STEP_MS);
  });

  it('folds a done card away once the clock passes its 14 days', () => {
    const done = makeTask({
      id: 't1',
      title: 'Ship',
      bodyMd: '',
      status: 'done',
      createdAt: new Date(START - 20 * 86_400_000).toISOString(),
      // 14 days less 20 seconds before the start: still in the column, folded after the next tick.
      updatedAt: new Date(START - 14 * 86_400_000 + 20_000).toISOString(),
    });
    const { result } = renderHook(() => {
      const now = useMinuteClock();
      return boardColumns([done], DEFAULT_STAGES, now, false).find((c) => c.stage.id === 'done')!;
    });
    expect(result.current.cards.map((t) => t.id)).toEqual(['t1']);
    act(() => void vi.advanceTimersByTime(CLOCK_STEP_MS));
    expect(result.current.cards).toEqual([]);
    expect(result.current.hidden).toBe(1);
  });
});
