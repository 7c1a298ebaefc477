import { notifyManager, QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ConversationList, MeAnswer } from '../../../../protocol/src/api';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { conv, ids, msg, pages, range } from '../../../tests/fakes/conversation-data';
import { conversationsKey, messagesKey } from './api/query-keys';
import { flushLiveEvents, nextFrame, pendingListsForTesting, writeNowOrNextFrame, type FrameSchedule } from './live-batch';
import { retainConversationListListener, retainMessageListListener, type EventSource } from './live-listeners';
import { sendMessage } from './send-message';
import { meQueryOptions } from '../../shared/session/session-queries';
import type { MessagePages } from './message-pages';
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

/** A frame that comes when the test says so. */
function fakeFrame(): { schedule: FrameSchedule; frames: () => number; draw: () => void } {
  let waiting: (() => void)[] = [];
  let asked = 0;
  return {
    schedule: (flush) => {
      asked++;
      waiting.push(flush);
    },
    frames: () => asked,
    draw: () => {
      const now = waiting;
      waiting = [];
      for (const f of now) f();
    },
  };
}

function client(): QueryClient {
  const qc = testQueryClient({ gcTime: Infinity });
  qc.setQueryData(meQueryOptions().queryKey, { memberId: 'me1' } as MeAnswer);
  return qc;
}

/** Counts the list's changes as a screen would see them. */
function watch(qc: QueryClient, key: readonly unknown[]): () => number {
  let changes = 0;
  const observer = new QueryObserver(qc, { queryKey: key, enabled: false });
  observer.subscribe(() => changes++);
  return () => changes;
}

const newMessage = (id: string, seq: number, extra = {}): BusEvent => ({ type: 'message.new', conversationId: 'c1', message: msg(id, seq, extra) });

afterEach(() => vi.useRealTimers());

describe('live events batched per frame', () => {
  it('writes a burst of events into the list once, in order, when the frame comes', () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 3), false]));
    const changes = watch(qc, messagesKey('c1'));
    retainMessageListListener(qc, source, 'c1', null, frame.schedule);
    source.emit(newMessage('m4', 4));
    source.emit({ type: 'reaction.toggled', conversationId: 'c1', messageId: 'm4', emoji: '👍', memberId: 'x', added: true });
    source.emit(newMessage('m5', 5));
    source.emit({ type: 'message.deleted', conversationId: 'c1', messageId: 'm2' });
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
    expect(frame.frames()).toBe(1);
    frame.draw();
    const list = qc.getQueryData<MessagePages>(messagesKey('c1'));
    expect(ids(list)).toEqual(['m1', 'm3', 'm4', 'm5']);
    expect(list!.pages[0]!.messages.find((m) => m.id === 'm4')!.reactions).toEqual([{ emoji: '👍', memberId: 'x' }]);
    expect(changes()).toBe(1);
    expect(pendingListsForTesting(qc)).toBe(0);
  });

  it('keeps each list to its own events, and counts the conversation list once for the burst', () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 1), false]));
    qc.setQueryData(messagesKey('c1', 'm1'), pages([[msg('m1', 1)], false]));
    qc.setQueryData<ConversationList>(conversationsKey, { conversations: [conv('c1'), conv('c2')] });
    const listChanges = watch(qc, conversationsKey);
    retainMessageListListener(qc, source, 'c1', null, frame.schedule);
    retainMessageListListener(qc, source, 'c1', 'm1', frame.schedule);
    retainConversationListListener(qc, source, () => 0, frame.schedule);
    source.emit(newMessage('m2', 2));
    source.emit(newMessage('r1', 3, { parentId: 'm1' }));
    source.emit(newMessage('m4', 4, { mentions: ['me1'] }));
    expect(frame.frames()).toBe(1);
    frame.draw();
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm4']);
    expect(qc.getQueryData<MessagePages>(messagesKey('c1'))!.pages[0]!.messages[0]!.replyCount).toBe(1);
    expect(ids(qc.getQueryData(messagesKey('c1', 'm1')))).toEqual(['m1', 'r1']);
    // Thread replies never count.
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]).toMatchObject({ unreadCount: 2, unreadMentions: 1 });
    expect(listChanges()).toBe(1);
  });

  it('a read that comes after new messages in the same frame still leaves the conversation read', () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData<ConversationList>(conversationsKey, { conversations: [conv('c1')] });
    retainConversationListListener(qc, source, () => 0, frame.schedule);
    source.emit(newMessage('m1', 1));
    source.emit({ type: 'conversation.read', conversationId: 'c1', memberId: 'me1', unread: false });
    source.emit(newMessage('m2', 2));
    frame.draw();
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]!.unreadCount).toBe(1);
  });

  it("a send that finishes before the frame writes its message's waiting event first, so the message shows once", async () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    retainMessageListListener(qc, source, 'c1', null, frame.schedule);
    const server = msg('m3', 3, { memberId: 'me1' });
    const sent = sendMessage(qc, 'c1', null, { bodyMd: 'hi', attachments: [], clientMessageId: 'x' }, {
      post: async () => {
        source.emit({ type: 'message.new', conversationId: 'c1', message: server });
        source.emit(newMessage('m4', 4));
        return { message: server };
      },
      now: () => 0,
      random: () => 0.5,
    });
    await sent;
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3', 'm4']);
    frame.draw();
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3', 'm4']);
  });

  it('flushing by hand empties the batch, and the frame then finds nothing to do', () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 1), false]));
    retainMessageListListener(qc, source, 'c1', null, frame.schedule);
    source.emit(newMessage('m2', 2));
    flushLiveEvents(qc);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2']);
    const after = qc.getQueryData(messagesKey('c1'));
    frame.draw();
    expect(qc.getQueryData(messagesKey('c1'))).toBe(after);
  });
});

describe('telling the screen', () => {
  /** A subscriber the way a screen's hook is one: told through the cache's notification schedule. */
  function screenWatch(qc: QueryClient, key: readonly unknown[]): () => number {
    let told = 0;
    const observer = new QueryObserver(qc, { queryKey: key, enabled: false });
    observer.subscribe(notifyManager.batchCalls(() => told++));
    return () => told;
  }
  const microtasks = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };

  it('tells the screen of a frame\'s writes before any later task, and of other writes on the cache\'s own schedule', async () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 3), false]));
    const told = screenWatch(qc, messagesKey('c1'));
    retainMessageListListener(qc, source, 'c1', null, frame.schedule);
    source.emit(newMessage('m4', 4));
    source.emit(newMessage('m5', 5));
    frame.draw();
    expect(told()).toBe(0);
    await microtasks();
    expect(told()).toBe(1);

    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    await microtasks();
    expect(told()).toBe(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(told()).toBe(2);
  });
});

describe('written at once after a quiet spell, per frame in a burst', () => {
  /** The end of the current task, when the test says so. */
  function fakeSoon(): { soon: (run: () => void) => void; end: () => void } {
    let waiting: (() => void)[] = [];
    return {
      soon: (run) => void waiting.push(run),
      end: () => {
        const now = waiting;
        waiting = [];
        for (const f of now) f();
      },
    };
  }

  it("writes an event that comes after a drawn frame at the end of its task, and the burst after it on the next frame", () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    const task = fakeSoon();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 1), false]));
    const changes = watch(qc, messagesKey('c1'));
    retainMessageListListener(qc, source, 'c1', null, writeNowOrNextFrame(frame.schedule, task.soon));
    source.emit(newMessage('m2', 2));
    source.emit(newMessage('m3', 3));
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1']);
    task.end();
    // Both events of that task in one write, before any frame.
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
    expect(changes()).toBe(1);
    // Until that write has been drawn, the next events wait for the frame, together and in order.
    source.emit(newMessage('m4', 4));
    task.end();
    source.emit({ type: 'message.deleted', conversationId: 'c1', messageId: 'm3' });
    source.emit(newMessage('m5', 5));
    task.end();
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
    frame.draw();
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm4', 'm5']);
    expect(changes()).toBe(2);
    // That frame's write is drawn by the frame itself: the next event goes at the end of its task again.
    source.emit(newMessage('m6', 6));
    task.end();
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm4', 'm5', 'm6']);
    expect(changes()).toBe(3);
    expect(pendingListsForTesting(qc)).toBe(0);
  });

  it('tells the screen of a write at the end of the task before any later task', async () => {
    const qc = client();
    const source = new FakeSource();
    const frame = fakeFrame();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 1), false]));
    let told = 0;
    new QueryObserver(qc, { queryKey: messagesKey('c1'), enabled: false }).subscribe(notifyManager.batchCalls(() => told++));
    retainMessageListListener(qc, source, 'c1', null, writeNowOrNextFrame(frame.schedule));
    const later = new Promise<number>((resolve) => setTimeout(() => resolve(told), 0));
    source.emit(newMessage('m2', 2));
    expect(await later).toBe(1);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2']);
  });
});

describe('nextFrame', () => {
  it('runs once, on the animation frame, and not again when the fallback timer fires', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const flush = vi.fn();
    nextFrame(flush);
    expect(flush).not.toHaveBeenCalled();
    vi.advanceTimersByTime(17);
    expect(flush).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(200);
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it('runs after a short wait where no frame comes (a hidden page)', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const frames = vi.spyOn(globalThis, 'requestAnimationFrame').mockImplementation(() => 0);
    const flush = vi.fn();
    nextFrame(flush);
    vi.advanceTimersByTime(99);
    expect(flush).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(flush).toHaveBeenCalledTimes(1);
    frames.mockRestore();
  });
});
