import { describe, expect, it } from 'vitest';
import type { ConversationList } from '../../../../protocol/src/api';
import { conv } from '../../../tests/fakes/conversation-data';
import { SUBSCRIBE_SPACING_MS, subscribeAllOf, type SubscribeRound } from './subscribe-all';
import { testQueryClient } from '../../../tests/render';

/** A hand-driven clock, frame and timer queue. */
function harness() {
  let now = 0;
  let frames: (() => void)[] = [];
  let timers: { at: number; run: () => void }[] = [];
  const sent: string[][] = [];
  let round: string[] | null = null;
  const deps: SubscribeRound = {
    send: (id) => {
      if (!round) sent.push((round = []));
      round.push(id);
    },
    schedule: (f) => void frames.push(f),
    now: () => now,
    delay: (run, ms) => void timers.push({ at: now + ms, run }),
  };
  const frame = () => {
    const due = frames;
    frames = [];
    due.forEach((f) => f());
    round = null;
  };
  const advance = (ms: number) => {
    now += ms;
    const due = timers.filter((t) => t.at <= now);
    timers = timers.filter((t) => t.at > now);
    due.forEach((t) => t.run());
    frame();
  };
  return { deps, sent, frame, advance };
}

const list = (...ids: string[]): ConversationList => ({ conversations: ids.map((id) => conv(id)) });

describe('subscribeAllOf', () => {
  it('sends one round per list however many readers ask, with the next frame', () => {
    const h = harness();
    const qc = testQueryClient();
    const a = list('c1', 'c2');
    for (let i = 0; i < 4; i++) subscribeAllOf(qc, a, h.deps);
    expect(h.sent).toEqual([]);
    h.frame();
    expect(h.sent).toEqual([['c1', 'c2']]);
    for (let i = 0; i < 4; i++) subscribeAllOf(qc, a, h.deps);
    h.advance(SUBSCRIBE_SPACING_MS * 2);
    expect(h.sent).toHaveLength(1);
  });

  it('while the list keeps changing, sends at most one round per spacing, for the newest list', () => {
    const h = harness();
    const qc = testQueryClient();
    subscribeAllOf(qc, list('c1'), h.deps);
    h.frame();
    for (let i = 0; i < 10; i++) {
      subscribeAllOf(qc, list('c1', 'c' + (i + 2)), h.deps);
      h.advance(10);
    }
    // 100 ms after the first round: the changes wait for the end of the spacing.
    expect(h.sent).toEqual([['c1']]);
    h.advance(SUBSCRIBE_SPACING_MS);
    expect(h.sent).toEqual([['c1'], ['c1', 'c11']]);
    h.advance(SUBSCRIBE_SPACING_MS * 4);
    expect(h.sent).toHaveLength(2);
    // After a quiet while, a change goes out with the next frame again.
    subscribeAllOf(qc, list('c1', 'c3'), h.deps);
    h.frame();
    expect(h.sent).toEqual([['c1'], ['c1', 'c11'], ['c1', 'c3']]);
  });

  it('keeps the rounds of two query caches apart', () => {
    const h = harness();
    const same = list('c1');
    subscribeAllOf(testQueryClient(), same, h.deps);
    subscribeAllOf(testQueryClient(), same, h.deps);
    h.frame();
    expect(h.sent).toEqual([['c1', 'c1']]);
  });
});
