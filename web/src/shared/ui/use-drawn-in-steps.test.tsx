import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDrawnInSteps } from './use-drawn-in-steps';

describe('useDrawnInSteps', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] }));
  afterEach(() => vi.useRealTimers());

  function drawnOver(total: number, settled: boolean) {
    const answers: number[] = [];
    const hook = renderHook(({ t, s }) => {
      const n = useDrawnInSteps(t, 3, 2, s);
      answers.push(n);
      return n;
    }, { initialProps: { t: total, s: settled } });
    return { hook, answers };
  }

  /** One painted frame, then the timer queued in it. */
  const frame = () => act(() => vi.advanceTimersByTime(20));

  it('draws a settled list that fits the first step whole in its first render, without a second one', () => {
    const { hook, answers } = drawnOver(2, true);
    frame();
    expect(hook.result.current).toBe(Infinity);
    expect(answers).toEqual([Infinity]);
  });

  it('draws a long list a step after each painted frame, then everything for good once settled', () => {
    const { hook } = drawnOver(8, true);
    expect(hook.result.current).toBe(3);
    frame();
    expect(hook.result.current).toBe(5);
    frame();
    expect(hook.result.current).toBe(7);
    frame();
    expect(hook.result.current).toBe(Infinity);
    hook.rerender({ t: 40, s: true });
    expect(hook.result.current).toBe(Infinity);
  });

  it('keeps to the steps while more items are on their way', () => {
    const { hook } = drawnOver(2, false);
    frame();
    expect(hook.result.current).toBe(3);
    hook.rerender({ t: 6, s: false });
    frame();
    expect(hook.result.current).toBe(5);
    frame();
    hook.rerender({ t: 6, s: true });
    expect(hook.result.current).toBe(Infinity);
  });
});
