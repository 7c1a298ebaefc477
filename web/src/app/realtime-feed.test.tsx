import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { bus } from '../shared/realtime/bus';
import { agentRunsStore } from '../features/thread/agent-runs-store';
import { presenceStore } from '../features/members/presence-store';
import { resetUiStores } from './ui-stores';
import { useRealtimeFeed } from './realtime-feed';

afterEach(() => resetUiStores());

describe('useRealtimeFeed', () => {
  it("feeds the page's stores from the bus while mounted, and stops when unmounted", () => {
    const { unmount } = renderHook(() => useRealtimeFeed());
    bus.emit({ type: 'typing', conversationId: 'c1', memberId: 'm1' });
    bus.emit({ type: 'presence.update', memberId: 'm1', status: 'away' });
    bus.emit({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention', conversationId: 'c1' });
    expect(presenceStore.getState().typing.get('c1')?.has('m1')).toBe(true);
    expect(presenceStore.getState().presence.get('m1')).toBe('away');
    expect(agentRunsStore.getState().agentRuns.get('r1')?.conversationId).toBe('c1');
    unmount();
    bus.emit({ type: 'presence.update', memberId: 'm2', status: 'online' });
    expect(presenceStore.getState().presence.has('m2')).toBe(false);
  });

  it('ignores events without the members it needs', () => {
    const { unmount } = renderHook(() => useRealtimeFeed());
    bus.emit({ type: 'typing', conversationId: 'c1' });
    bus.emit({ type: 'agent.run.started', agentId: 'a1' });
    bus.emit({ type: 'agent.runs.snapshot', runs: [{ agentId: 'no run id' }, null] });
    expect(presenceStore.getState().typing.size).toBe(0);
    expect(agentRunsStore.getState().agentRuns.size).toBe(0);
    unmount();
  });
});
