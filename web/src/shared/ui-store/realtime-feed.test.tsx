import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { bus } from '../realtime/bus';
import { uiStore } from './page-store';
import { useRealtimeFeed } from './realtime-feed';

afterEach(() => uiStore.getState().reset());

describe('useRealtimeFeed', () => {
  it('feeds the page store from the bus while mounted, and stops when unmounted', () => {
    const { unmount } = renderHook(() => useRealtimeFeed());
    bus.emit({ type: 'typing', conversationId: 'c1', memberId: 'm1' });
    bus.emit({ type: 'presence.update', memberId: 'm1', status: 'away' });
    bus.emit({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention', conversationId: 'c1' });
    expect(uiStore.getState().typing.get('c1')?.has('m1')).toBe(true);
    expect(uiStore.getState().presence.get('m1')).toBe('away');
    expect(uiStore.getState().agentRuns.get('r1')?.conversationId).toBe('c1');
    unmount();
    bus.emit({ type: 'presence.update', memberId: 'm2', status: 'online' });
    expect(uiStore.getState().presence.has('m2')).toBe(false);
  });

  it('ignores events without the members it needs', () => {
    const { unmount } = renderHook(() => useRealtimeFeed());
    bus.emit({ type: 'typing', conversationId: 'c1' });
    bus.emit({ type: 'agent.run.started', agentId: 'a1' });
    bus.emit({ type: 'agent.runs.snapshot', runs: [{ agentId: 'no run id' }, null] });
    expect(uiStore.getState().typing.size).toBe(0);
    expect(uiStore.getState().agentRuns.size).toBe(0);
    unmount();
  });
});
