import { describe, expect, it, vi } from 'vitest';
import { intervalClock } from '../../../tests/fakes/interval-clock';
import { applyAgentRunEvent } from './agent-runs-live';
import { createAgentRunsStore, failuresInConversation, runsInConversation, startAgentRunsTimers, type RunFailure } from './agent-runs-store';

/** A store on a clock the test moves, with its pruning timers on the same clock. */
function setup() {
  const { clock, every, advance, now } = intervalClock();
  const store = createAgentRunsStore({ now });
  startAgentRunsTimers(store, every, () => undefined);
  const feed = (event: Record<string, unknown> & { type: string }) => applyAgentRunEvent(store, event, now);
  return { clock, store, advance, feed };
}

function failure(runId: string, at: number, conversationId: string | null = null): RunFailure {
  return { runId, agentId: 'a1', agentName: null, agentHandle: null, conversationId, errors: ['tool: boom'], at };
}

describe('agent runs', () => {
  it('a second start keeps the start time and fills in a missing name', () => {
    const { store, advance, feed } = setup();
    feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: '', conversationId: 'c1' });
    const first = store.getState().agentRuns.get('r1')!;
    expect(first).toMatchObject({ trigger: 'scheduled', agentName: null, conversationId: 'c1' });
    advance(5000);
    feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention', agentName: 'Kit', agentHandle: 'kit' });
    expect(store.getState().agentRuns.get('r1')).toEqual({
      agentId: 'a1',
      trigger: 'mention',
      agentName: 'Kit',
      agentHandle: 'kit',
      startedAt: first.startedAt,
      conversationId: 'c1',
    });
  });

  it('a run whose end never arrives goes at the first check more than 210 s after its start', () => {
    const { store, advance, feed } = setup();
    feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention' });
    advance(210000);
    expect(store.getState().agentRuns.has('r1')).toBe(true);
    advance(15000);
    expect(store.getState().agentRuns.has('r1')).toBe(false);
  });

  it('a finish ends the run and records a failure only when it carries errors', () => {
    const { store, feed, clock } = setup();
    feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention' });
    feed({ type: 'agent.run.started', runId: 'r2', agentId: 'a1', trigger: 'mention' });
    feed({ type: 'agent.run.finished', runId: 'r1', agentId: 'a1', status: 'ok', conversationId: null });
    feed({ type: 'agent.run.finished', runId: 'r2', agentId: 'a1', status: 'failed', errors: ['tool: x'], conversationId: 'c2' });
    expect(store.getState().agentRuns.size).toBe(0);
    expect(store.getState().recentFailures).toEqual([
      { runId: 'r2', agentId: 'a1', agentName: null, agentHandle: null, conversationId: 'c2', errors: ['tool: x'], at: clock.now },
    ]);
  });

  it('a snapshot keeps an omitted run started 5 s ago and drops one started 20 s ago', () => {
    const { store, advance, feed } = setup();
    feed({ type: 'agent.run.started', runId: 'old', agentId: 'a1', trigger: 'mention', agentName: 'Kit' });
    advance(15000);
    feed({ type: 'agent.run.started', runId: 'young', agentId: 'a1', trigger: 'mention' });
    advance(5000);
    feed({
      type: 'agent.runs.snapshot',
      runs: [{ runId: 'listed', agentId: 'a2', agentName: 'Bo', agentHandle: 'bo', trigger: 'chat', startedAt: '2026-01-01T00:00:00.000Z', conversationId: null }],
    });
    const runs = store.getState().agentRuns;
    expect([...runs.keys()].sort()).toEqual(['listed', 'young']);
    expect(runs.get('listed')!.startedAt).toBe(Date.parse('2026-01-01T00:00:00.000Z'));
  });

  it('a snapshot without runs removes old runs and keeps those of unknown start', () => {
    const { store, clock, feed } = setup();
    store.getState().syncRuns([{ runId: 'r0', agentId: 'a', trigger: 't', startedAt: '1970-01-01T00:00:00.000Z' }]);
    feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention' });
    clock.now += 16000;
    feed({ type: 'agent.runs.snapshot' });
    expect([...store.getState().agentRuns.keys()]).toEqual(['r0']);
  });

  it('only runs of the conversation, or of none, show in it', () => {
    const { store, feed } = setup();
    feed({ type: 'agent.run.started', runId: 'here', agentId: 'a', trigger: 'm', conversationId: 'c1' });
    feed({ type: 'agent.run.started', runId: 'there', agentId: 'a', trigger: 'm', conversationId: 'c2' });
    feed({ type: 'agent.run.started', runId: 'nowhere', agentId: 'a', trigger: 'm', conversationId: null });
    expect(runsInConversation(store.getState().agentRuns, 'c1').map(([id]) => id)).toEqual(['here', 'nowhere']);
    const failures = [failure('f1', 0, 'c1'), failure('f2', 0, 'c2'), failure('f3', 0)];
    expect(failuresInConversation(failures, 'c2').map((f) => f.runId)).toEqual(['f2', 'f3']);
  });
});

describe('run failures', () => {
  it('an 11th failure pushes out the oldest; a repeat of a run replaces it and moves to the end', () => {
    const { store } = setup();
    for (let i = 1; i <= 11; i++) store.getState().addRunFailure(failure('r' + i, 0));
    expect(store.getState().recentFailures.map((f) => f.runId)).toEqual(['r2', 'r3', 'r4', 'r5', 'r6', 'r7', 'r8', 'r9', 'r10', 'r11']);
    store.getState().addRunFailure({ ...failure('r4', 0), errors: ['again'] });
    const ids = store.getState().recentFailures.map((f) => f.runId);
    expect(ids).toHaveLength(10);
    expect(ids.at(-1)).toBe('r4');
    expect(ids.filter((id) => id === 'r4')).toHaveLength(1);
    expect(store.getState().recentFailures.at(-1)!.errors).toEqual(['again']);
  });

  it('failures go between 12 and 14 s after they were recorded', () => {
    const { store, advance, clock } = setup();
    store.getState().addRunFailure(failure('r1', clock.now));
    advance(11999);
    expect(store.getState().recentFailures).toHaveLength(1);
    advance(2001);
    expect(store.getState().recentFailures).toHaveLength(0);
  });
});

describe('the pruning timers', () => {
  it('run while there are runs or failures to prune, each for its own, and stop when those are gone', () => {
    vi.useFakeTimers();
    try {
      const store = createAgentRunsStore();
      const stop = startAgentRunsTimers(store);
      const feed = (event: Record<string, unknown> & { type: string }) => applyAgentRunEvent(store, event);
      expect(vi.getTimerCount()).toBe(0);
      feed({ type: 'agent.run.started', runId: 'r1', agentId: 'a1', trigger: 'mention' });
      expect(vi.getTimerCount()).toBe(1);
      feed({ type: 'agent.run.finished', runId: 'r1', agentId: 'a1', status: 'failed', errors: ['tool: x'], conversationId: null });
      // The run is over, its failure shows: only the failures' pruning runs.
      expect(vi.getTimerCount()).toBe(1);
      vi.advanceTimersByTime(11000);
      expect(store.getState().recentFailures).toHaveLength(1);
      vi.advanceTimersByTime(3000);
      expect(store.getState().recentFailures).toHaveLength(0);
      expect(vi.getTimerCount()).toBe(0);
      // A run whose end never arrives is still dropped in time, and its timer with it.
      feed({ type: 'agent.run.started', runId: 'r2', agentId: 'a1', trigger: 'mention' });
      vi.advanceTimersByTime(210000 + 15000);
      expect(store.getState().agentRuns.size).toBe(0);
      expect(vi.getTimerCount()).toBe(0);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });
});
