import { describe, expect, it, vi } from 'vitest';
import { intervalClock } from '../../../tests/fakes/interval-clock';
import { applyPresenceEvent } from './presence-live';
import { createPresenceStore, startPresenceTimers } from './presence-store';

/** A store on a clock the test moves, with its pruning timer on the same clock. */
function setup() {
  const { clock, every, advance, now } = intervalClock();
  const store = createPresenceStore({ now });
  startPresenceTimers(store, every, () => undefined);
  const feed = (event: Record<string, unknown> & { type: string }) => applyPresenceEvent(store, event);
  return { clock, store, advance, feed };
}

describe('typing', () => {
  it('two events 3 s apart keep the member until the first pruning 4.5 s after the second', () => {
    const { store, advance, feed } = setup();
    feed({ type: 'typing', conversationId: 'c1', memberId: 'm1' });
    advance(3000);
    feed({ type: 'typing', conversationId: 'c1', memberId: 'm1' });
    const second = 3000;
    let goneAt = -1;
    for (let t = 0; t < 10000 && goneAt < 0; t += 100) {
      advance(100);
      if (!store.getState().typing.get('c1')?.has('m1')) goneAt = second + t + 100;
    }
    const sinceSecond = goneAt - second;
    expect(sinceSecond).toBeGreaterThanOrEqual(4500);
    expect(sinceSecond).toBeLessThanOrEqual(6500);
    expect(store.getState().typing.get('c1')?.size).toBe(0);
  });

  it('pruning that drops nothing leaves the state object as it was', () => {
    const { store, feed } = setup();
    feed({ type: 'typing', conversationId: 'c1', memberId: 'm1' });
    const before = store.getState().typing;
    store.getState().pruneTyping();
    expect(store.getState().typing).toBe(before);
  });
});

describe('presence', () => {
  it('presence keeps the last status of each member', () => {
    const { store, feed } = setup();
    feed({ type: 'presence.update', memberId: 'm1', status: 'online' });
    feed({ type: 'presence.update', memberId: 'm1', status: null });
    expect(store.getState().presence.get('m1')).toBeNull();
    expect(store.getState().presence.has('m1')).toBe(true);
  });
});

describe('the pruning timer', () => {
  it('runs while someone is typing and stops once the last entry is pruned', () => {
    vi.useFakeTimers();
    try {
      const store = createPresenceStore();
      const stop = startPresenceTimers(store);
      expect(vi.getTimerCount()).toBe(0);
      applyPresenceEvent(store, { type: 'typing', conversationId: 'c1', memberId: 'm1' });
      expect(vi.getTimerCount()).toBe(1);
      vi.advanceTimersByTime(4000);
      expect(store.getState().typing.get('c1')?.has('m1')).toBe(true);
      vi.advanceTimersByTime(2000);
      expect(store.getState().typing.get('c1')?.size).toBe(0);
      expect(vi.getTimerCount()).toBe(0);
      applyPresenceEvent(store, { type: 'typing', conversationId: 'c2', memberId: 'm2' });
      expect(vi.getTimerCount()).toBe(1);
      vi.advanceTimersByTime(6000);
      expect(store.getState().typing.get('c2')?.size).toBe(0);
      expect(vi.getTimerCount()).toBe(0);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });
});
