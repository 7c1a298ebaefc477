// The refresh of the shown lists after the realtime channel lost events: retried with the connection's
// back-off until it lands, and no list shows messages from both sides of the hole meanwhile.
import { QueryObserver } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message, MessagePage, MeAnswer, SentMessage } from '../../../../protocol/src/api';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { meQueryOptions } from '../../shared/session/session-queries';
import { conv, ids, msg, pages, range } from '../../../tests/fakes/conversation-data';
import { retainMessageListListener, type EventSource } from './live-listeners';
import { flattenPages, type MessagePages } from './message-pages';
import { messagesKey } from './api/query-keys';
import { cancelResyncRefreshes, refetchAfterResync, refreshShownList, type FetchNewestPage } from './refresh-messages';
import { sendMessage } from './send-message';
import { testQueryClient } from '../../../tests/render';

class FakeSource implements EventSource {
  listeners: ((e: BusEvent) => void)[] = [];
  on(fn: (e: BusEvent) => void): () => void {
    this.listeners.push(fn);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== fn);
    };
  }
  emit(event: BusEvent): void {
    for (const l of [...this.listeners]) l(event);
  }
}

/** The server's side: the conversation's messages, and a newest-page endpoint that can be made to fail. */
class FakeServer {
  messages: Message[] = [];
  failNext = 0;
  /** When set, the next answer is taken at once but handed over only by `release`. */
  delayNext = false;
  release: () => void = () => undefined;
  asked: number[] = [];
  constructor(upTo: number) {
    this.messages = range(1, upTo);
  }
  add(seq: number): Message {
    const m = msg('m' + seq, seq);
    this.messages.push(m);
    return m;
  }
  readonly fetch: FetchNewestPage = () => {
    this.asked.push(Date.now());
    if (this.failNext > 0) {
      this.failNext--;
      return Promise.reject(new Error('server down'));
    }
    const answer: MessagePage = { messages: this.messages.slice(-50), hasMore: this.messages.length > 50 };
    if (!this.delayNext) return Promise.resolve(answer);
    this.delayNext = false;
    return new Promise((resolve) => (this.release = () => resolve(answer)));
  };
}

const KEY = messagesKey('c1');

function setup(held: number) {
  const qc = testQueryClient({ gcTime: Infinity });
  qc.setQueryData(meQueryOptions().queryKey, { memberId: 'me1' } as MeAnswer);
  qc.setQueryData(['conversations'], { conversations: [conv('c1')] });
  qc.setQueryData(KEY, pages([range(1, held), false]));
  const source = new FakeSource();
  const release = retainMessageListListener(qc, source, 'c1', null);
  const observer = new QueryObserver(qc, { queryKey: KEY, queryFn: () => Promise.reject(new Error('no fetch')), staleTime: Infinity });
  const unobserve = observer.subscribe(() => undefined);
  const server = new FakeServer(held);
  /** The server stores a message and the page hears of it live. */
  const live = (seq: number) => source.emit({ type: 'message.new', conversationId: 'c1', message: server.add(seq) });
  const shown = () => flattenPages(qc.getQueryData<MessagePages>(KEY));
  return { qc, source, server, live, shown, release, unobserve };
}

/** The shown list is one run of the server's history: no message is missing between two it shows. */
function expectNoHole(shown: Message[], server: Message[]): void {
  const serverIds = server.map((m) => m.id);
  const confirmed = shown.filter((m) => m.seq !== undefined).map((m) => m.id);
  if (confirmed.length === 0) return;
  const start = serverIds.indexOf(confirmed[0]!);
  expect(start).toBeGreaterThanOrEqual(0);
  expect(confirmed).toEqual(serverIds.slice(start, start + confirmed.length));
}

/** Lets the promise chains of fetches and merges run without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the refresh after a resync', () => {
  it('retries a failed refresh after the back-off, then shows every message once and in order', async () => {
    const { qc, server, live } = setup(10);
    // Missed while disconnected.
    for (let s = 11; s <= 15; s++) server.add(s);
    server.failNext = 2;
    const started = Date.now();
    let done = false;
    const resync = refetchAfterResync(qc, server.fetch, { random: () => 0.999 }).then(() => (done = true));
    await settle();
    expect(server.asked).toHaveLength(1);

    live(16);
    // The first retry waits floor(0.999 × 500) ms, the second floor(0.999 × 1000) ms.
    await vi.advanceTimersByTimeAsync(498);
    expect(server.asked).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.asked).toHaveLength(2);
    live(17);
    await vi.advanceTimersByTimeAsync(998);
    expect(server.asked).toHaveLength(2);
    server.delayNext = true;
    await vi.advanceTimersByTimeAsync(1);
    expect(server.asked.map((t) => t - started)).toEqual([0, 499, 499 + 999]);
    // Said while the answer is on its way: newer than the page, kept through the merge.
    live(18);
    expect(ids(qc.getQueryData(KEY))).toEqual(range(1, 10).map((m) => m.id));
    expect(done).toBe(false);
    server.release();
    await resync;

    expect(ids(qc.getQueryData(KEY))).toEqual(range(1, 18).map((m) => m.id));
    // Later live messages go straight in again.
    live(19);
    expect(ids(qc.getQueryData(KEY))).toEqual(range(1, 19).map((m) => m.id));
    expect(server.asked).toHaveLength(3);
  });

  it.each([
    ['a hole the newest page fills', 5, 20],
    ['a hole wider than the newest page', 80, 20],
  ])('while the refresh is pending no list joins both sides of %s', async (_name, missed, held) => {
    const { qc, server, live, shown, source } = setup(held);
    for (let s = held + 1; s <= held + missed; s++) server.add(s);
    server.failNext = 1;
    const resync = refetchAfterResync(qc, server.fetch, { random: () => 0.5 });
    await settle();

    const top = held + missed;
    live(top + 1);
    live(top + 2);
    source.emit({ type: 'message.edited', conversationId: 'c1', messageId: 'm2', bodyMd: 'changed', editedAt: '2026-01-02T00:00:00.000Z' });
    source.emit({ type: 'message.edited', conversationId: 'c1', messageId: `m${top + 1}`, bodyMd: 'late edit', editedAt: '2026-01-02T00:00:00.000Z' });
    source.emit({ type: 'message.deleted', conversationId: 'c1', messageId: `m${top + 2}` });
    server.messages = server.messages.filter((m) => m.id !== `m${top + 2}`);
    expectNoHole(shown(), server.messages);
    expect(shown().map((m) => m.id)).toEqual(range(1, held).map((m) => m.id));
    expect(shown().find((m) => m.id === 'm2')?.bodyMd).toBe('changed');

    // One's own send confirmed meanwhile: the copy stands in for it, the confirmed message waits.
    let post!: (answer: SentMessage) => void;
    const sending = sendMessage(qc, 'c1', null, { bodyMd: 'mine', attachments: [], clientMessageId: 'cm1' }, {
      post: () => new Promise<SentMessage>((resolve) => (post = resolve)),
      now: Date.now,
      random: () => 0.25,
    });
    await settle();
    const mine = { ...server.add(top + 3), bodyMd: 'mine', memberId: 'me1' };
    server.messages[server.messages.length - 1] = mine;
    post({ message: mine });
    await sending;
    expect(shown().filter((m) => m.seq !== undefined).map((m) => m.id)).toEqual(range(1, held).map((m) => m.id));
    expect(shown().filter((m) => m.seq === undefined).map((m) => m.bodyMd)).toEqual(['mine']);
    expectNoHole(shown(), server.messages);

    await vi.advanceTimersByTimeAsync(250);
    await resync;
    // The newest page with what waited aside, each once; history before a hole the page cannot fill is
    // left to paging, and the copy of the send has given way to the message.
    expect(shown().map((m) => m.id)).toEqual(server.messages.slice(-50).map((m) => m.id));
    expect(shown().some((m) => m.id === 'm1')).toBe(server.messages.length <= 50);
    expect(qc.getQueryData<MessagePages>(KEY)!.pages[0]!.hasMore).toBe(server.messages.length > 50);
  });

  it('stops retrying when no screen shows the list, and goes on when it is shown again', async () => {
    const { qc, server, live, shown, unobserve } = setup(10);
    server.add(11);
    server.failNext = 2;
    void refetchAfterResync(qc, server.fetch, { random: () => 0.999 });
    await settle();
    unobserve();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(server.asked).toHaveLength(1);

    // Shown again: the screen's own refresh fails once more and the retries carry on.
    const observer = new QueryObserver(qc, { queryKey: KEY, queryFn: () => Promise.reject(new Error('no fetch')), staleTime: Infinity });
    const off = observer.subscribe(() => undefined);
    const showing = refreshShownList(qc, 'c1', null, server.fetch);
    await settle();
    live(12);
    expect(server.asked).toHaveLength(2);
    expectNoHole(shown(), server.messages);
    await vi.advanceTimersByTimeAsync(499);
    await showing;
    expect(ids(qc.getQueryData(KEY))).toEqual(range(1, 12).map((m) => m.id));
    off();
  });

  it('a newer resync replaces the retries of the earlier one, and sign-out ends them', async () => {
    const { qc, server, live, shown } = setup(10);
    server.add(11);
    server.failNext = 100;
    let firstDone = false;
    void refetchAfterResync(qc, server.fetch, { random: () => 0.999 }).then(() => (firstDone = true));
    await settle();
    await vi.advanceTimersByTimeAsync(499);
    expect(server.asked).toHaveLength(2);

    // The second resync starts over from the first delay; only its chain asks.
    let secondDone = false;
    void refetchAfterResync(qc, server.fetch, { random: () => 0.999 }).then(() => (secondDone = true));
    await settle();
    expect(firstDone).toBe(true);
    expect(server.asked).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(499);
    expect(server.asked).toHaveLength(4);
    live(12);
    expectNoHole(shown(), server.messages);

    cancelResyncRefreshes(qc);
    await settle();
    expect(secondDone).toBe(true);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(server.asked).toHaveLength(4);
  });
});
