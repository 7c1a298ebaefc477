import { describe, expect, it } from 'vitest';
import { DETAILS_WIDTH_KEY, readPaneWidth, THREAD_WIDTH_KEY } from './pane-width';
import { applyFeedEvent } from './realtime-feed';
import { createUiStore, failuresInConversation, runsInConversation, startUiStoreTimers, type RunFailure } from './ui-store';

class MemoryStorage {
  items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

/** A store on a clock the test moves, with its pruning timers on the same clock. */
function setup(stored: Record<string, string> = {}) {
  const clock = { now: 1_000_000 };
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
  const store = createUiStore({ now: () => clock.now, storage: storage as unknown as Storage });
  const timers: { fn: () => void; ms: number; next: number }[] = [];
  startUiStoreTimers(
    store,
    (fn, ms) => timers.push({ fn, ms, next: clock.now + ms }),
    () => undefined,
  );
  const advance = (ms: number) => {
    const end = clock.now + ms;
    for (;;) {
      const due = timers.filter((t) => t.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      clock.now = due.next;
      due.next += due.ms;
      due.fn();
    }
    clock.now = end;
  };
  const feed = (event: Record<string, unknown> & { type: string }) => applyFeedEvent(store, event, () => clock.now);
  return { clock, storage, store, advance, feed };
}

function failure(runId: string, at: number, conversationId: string | null = null): RunFailure {
  return { runId, agentId: 'a1', agentName: null, agentHandle: null, conversationId, errors: ['tool: boom'], at };
}

describe('stored pane widths', () => {
  it.each([
    ['missing', undefined, 320],
    ['empty', '', 320],
    ['not a number', 'wide', 320],
    ['infinite', 'Infinity', 320],
    ['too wide', '900', 720],
    ['too narrow', '100', 280],
    ['in range', '512', 512],
  ])('%s reads as expected', (_name, stored, expected) => {
    const { store } = setup(stored === undefined ? {} : { [DETAILS_WIDTH_KEY]: stored });
    expect(store.getState().detailsWidth).toBe(expected);
    expect(store.getState().threadWidth).toBe(440);
  });

  it('a storage that throws gives the default', () => {
    const throwing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
    expect(readPaneWidth(throwing, THREAD_WIDTH_KEY, 440)).toBe(440);
  });

  it('set widths are rounded, clamped and stored as decimal text', () => {
    const { store, storage } = setup();
    store.getState().setDetailsWidth(279.6);
    expect(store.getState().detailsWidth).toBe(280);
    expect(storage.getItem(DETAILS_WIDTH_KEY)).toBe('280');
    store.getState().setThreadWidth(1000);
    expect(store.getState().threadWidth).toBe(720);
    expect(storage.getItem(THREAD_WIDTH_KEY)).toBe('720');
  });

  it('a failed write still sets the width', () => {
    const store = createUiStore({
      storage: { getItem: () => null, setItem: () => { throw new Error('quota'); } } as unknown as Storage,
    });
    store.getState().setThreadWidth(500);
    expect(store.getState().threadWidth).toBe(500);
  });
});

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

describe('presence, directory and panes', () => {
  it('presence keeps the last status of each member', () => {
    const { store, feed } = setup();
    feed({ type: 'presence.update', memberId: 'm1', status: 'online' });
    feed({ type: 'presence.update', memberId: 'm1', status: null });
    expect(store.getState().presence.get('m1')).toBeNull();
    expect(store.getState().presence.has('m1')).toBe(true);
  });

  it('a later directory entry with the same id wins', () => {
    const { store } = setup();
    const human = { memberId: 'm1', kind: 'user', name: 'Ann' } as never;
    const agent = { memberId: 'm1', kind: 'agent', name: 'Kit' } as never;
    store.getState().setDirectory([human, agent]);
    expect(store.getState().directory.get('m1')).toBe(agent);
  });

  it('the thread pane and the details panel close each other', () => {
    const { store } = setup();
    store.getState().openDetails('m1');
    store.getState().openThread('c1', 'root');
    expect(store.getState()).toMatchObject({ detailsMemberId: null, threadConvId: 'c1', threadRootId: 'root' });
    store.getState().openDetails('m2');
    expect(store.getState()).toMatchObject({ detailsMemberId: 'm2', threadConvId: null, threadRootId: null });
  });

  it('the viewer and the drawer open and close', () => {
    const { store } = setup();
    const file = { key: 'k', name: 'a.png', contentType: 'image/png', size: 1, url: '/f/k' };
    store.getState().openViewer(file);
    expect(store.getState()).toMatchObject({ viewerFile: file, viewerSiblings: null });
    store.getState().closeViewer();
    expect(store.getState().viewerFile).toBeNull();
    store.getState().toggleMobileDrawer();
    expect(store.getState().mobileDrawerOpen).toBe(true);
    store.getState().closeMobileDrawer();
    expect(store.getState().mobileDrawerOpen).toBe(false);
  });

  it('reset clears everything but the two widths', () => {
    const { store, feed } = setup();
    store.getState().setDetailsWidth(600);
    store.getState().setThreadWidth(300);
    feed({ type: 'presence.update', memberId: 'm1', status: 'online' });
    store.getState().openThread('c1', 'r1');
    store.getState().openMobileDrawer();
    store.getState().reset();
    const s = store.getState();
    expect(s.presence.size).toBe(0);
    expect(s.threadConvId).toBeNull();
    expect(s.mobileDrawerOpen).toBe(false);
    expect([s.detailsWidth, s.threadWidth]).toEqual([600, 300]);
  });
});
