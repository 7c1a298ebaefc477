import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { markFirstPaintDoneForTesting, useFirstPaintDone } from './first-paint';

function Frame({ label }: { label: string }) {
  const later = useFirstPaintDone();
  return <p>{later ? `${label}: with the rest` : `${label}: first screen only`}</p>;
}

describe('the first screen is painted before what waits for it', () => {
  beforeEach(() => markFirstPaintDoneForTesting(false));
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('holds the rest back for the first frame and the idle time after it, then lets it in', () => {
    vi.useFakeTimers();
    const frames: FrameRequestCallback[] = [];
    const idles: IdleRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('requestIdleCallback', (cb: IdleRequestCallback) => idles.push(cb));
    render(<Frame label="a" />);
    expect(screen.getByText('a: first screen only')).toBeTruthy();
    expect(frames).toHaveLength(1);

    // The frame comes: the rest waits until the page is idle after it.
    act(() => frames.shift()!(0));
    expect(screen.getByText('a: first screen only')).toBeTruthy();
    act(() => idles.shift()!({ didTimeout: false, timeRemaining: () => 10 }));
    expect(screen.getByText('a: with the rest')).toBeTruthy();
  });

  it('lets the rest in after a short wait where no frame is drawn (a hidden page)', () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', () => 0);
    render(<Frame label="b" />);
    expect(screen.getByText('b: first screen only')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(250));
    expect(screen.getByText('b: with the rest')).toBeTruthy();
  });

  it('holds back only the first screen: what mounts afterwards has everything at once', () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', () => 0);
    const first = render(<Frame label="c" />);
    act(() => void vi.advanceTimersByTime(250));
    first.unmount();
    render(<Frame label="d" />);
    expect(screen.getByText('d: with the rest')).toBeTruthy();
  });
});
