import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it } from 'vitest';
import type { AroundWindow, ConversationList, Message, MessagePage, SentMessage } from '../../../../protocol/src/api';
import { jumpToMessage, type JumpCounter } from './jump-to-message';
import { markConversationRead } from './mark-read';
import { clearMarkedUnreadForTesting, markUnread } from './marked-unread';
import { flattenPages, type MessagePages } from './message-pages';
import { appendMessage } from './message-patches';
import { conversationsKey, messagesKey } from './api/query-keys';
import { moveReadPosition, nextReadPosition, NO_READ_POSITION, readUpToId } from './read-position';
import { refreshMessages } from './refresh-messages';
import { sendMessage, type SendDeps } from './send-message';
import { messagesQueryOptions } from './api/messages-query';
import { withLateArrivals } from './merge-message-page';
import { conv, ids, msg, pages, range } from '../../../tests/fakes/conversation-data';
import { testQueryClient } from '../../../tests/render';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const client = () => testQueryClient({ gcTime: Infinity });
const input = { bodyMd: 'hello', attachments: [], clientMessageId: 'm_abc' };

afterEach(() => clearMarkedUnreadForTesting());

/** Gives the list's query the options the screen's query has (its own way of writing new data). */
function listOptions(qc: QueryClient): void {
  const { structuralSharing } = messagesQueryOptions('c1');
  qc.getQueryCache().find({ queryKey: messagesKey('c1') })!.setOptions({ queryKey: messagesKey('c1'), structuralSharing });
}

describe('sendMessage', () => {
  function setup() {
    const qc = client();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    const answer = deferred<SentMessage>();
    const posted: unknown[] = [];
    const deps: SendDeps = {
      post: (...args) => {
        posted.push(args);
        return answer.promise;
      },
      now: () => Date.UTC(2026, 0, 2),
      random: () => 0.5,
    };
    const list = () => flattenPages(qc.getQueryData<MessagePages>(messagesKey('c1')));
    return { qc, answer, deps, posted, list };
  }

  it('shows an optimistic copy at once and swaps it for the server\'s message', async () => {
    const { qc, answer, deps, posted, list } = setup();
    const sending = sendMessage(qc, 'c1', null, input, deps);
    await new Promise((r) => setTimeout(r, 0));
    const copy = list().at(-1)!;
    expect(copy).toMatchObject({ memberId: 'me', bodyMd: 'hello', parentId: null, conversationId: 'c1', replyCount: 0, ts: '2026-01-02T00:00:00.000Z' });
    expect(copy.id).toMatch(/^tmp_[0-9a-z]+$/);
    expect(copy.seq).toBeUndefined();
    expect(posted).toEqual([['c1', null, input]]);
    answer.resolve({ message: msg('s3', 3, { bodyMd: 'hello' }) });
    await sending;
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 's3']);
  });

  it('a newest page gathered before the swap and written after it does not bring the copy back', async () => {
    const { qc, answer, deps, list } = setup();
    listOptions(qc);
    // A copy id of its own: a settled id is never shown again.
    const sending = sendMessage(qc, 'c1', null, input, { ...deps, random: () => 0.25 });
    await new Promise((r) => setTimeout(r, 0));
    // The newest page's answer came in meanwhile, holding the server's message, and kept the copy it
    // found in the cache (as late arrivals are kept); its write lands only after the swap.
    const answered = withLateArrivals({ messages: [msg('m1', 1), msg('m2', 2), msg('s3', 3)], hasMore: false } as MessagePage, qc.getQueryData(messagesKey('c1')));
    expect(answered.messages.map((m) => m.id.slice(0, 4))).toEqual(['m1', 'm2', 's3', 'tmp_']);
    answer.resolve({ message: msg('s3', 3) });
    await sending;
    qc.setQueryData<MessagePages>(messagesKey('c1'), { pages: [answered], pageParams: [null] });
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 's3']);
  });

  it('a copy whose send failed does not come back with a later write either', async () => {
    const { qc, answer, deps, list } = setup();
    listOptions(qc);
    const sending = sendMessage(qc, 'c1', null, input, { ...deps, random: () => 0.75 });
    await new Promise((r) => setTimeout(r, 0));
    const withCopy = qc.getQueryData<MessagePages>(messagesKey('c1'))!;
    expect(flattenPages(withCopy).map((m) => m.id.slice(0, 4))).toEqual(['m1', 'm2', 'tmp_']);
    answer.reject(new Error('offline'));
    await expect(sending).rejects.toThrow('offline');
    qc.setQueryData<MessagePages>(messagesKey('c1'), { pages: [{ ...withCopy.pages[0]! }], pageParams: [null] });
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2']);
  });

  it('the realtime copy arriving first leaves exactly one message', async () => {
    const { qc, answer, deps, list } = setup();
    const sending = sendMessage(qc, 'c1', null, input, deps);
    await new Promise((r) => setTimeout(r, 0));
    qc.setQueryData<MessagePages>(messagesKey('c1'), (d) => appendMessage(d, msg('s3', 3)));
    answer.resolve({ message: msg('s3', 3) });
    await sending;
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 's3']);
  });

  it('a failure removes only the optimistic copy and rejects', async () => {
    const { qc, answer, deps, list } = setup();
    const sending = sendMessage(qc, 'c1', null, input, deps);
    await new Promise((r) => setTimeout(r, 0));
    qc.setQueryData<MessagePages>(messagesKey('c1'), (d) => appendMessage(d, msg('other', 4)));
    answer.reject(new Error('http_500'));
    await expect(sending).rejects.toThrow('http_500');
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 'other']);
  });

  it('a send while the first page is still loading waits for it instead of cancelling it', async () => {
    const { deps, answer } = setup();
    const qc = client();
    const first = deferred<MessagePage>();
    const loading = qc
      .fetchInfiniteQuery({ queryKey: messagesKey('c1'), queryFn: () => first.promise, initialPageParam: null })
      .catch((err: unknown) => err);
    const sending = sendMessage(qc, 'c1', null, input, deps);
    await new Promise((r) => setTimeout(r, 0));
    first.resolve({ messages: range(1, 3), hasMore: true });
    expect(await loading).not.toBeInstanceOf(Error);
    await new Promise((r) => setTimeout(r, 0));
    const list = () => qc.getQueryData<MessagePages>(messagesKey('c1'));
    expect(flattenPages(list()).map((m) => m.id)).toEqual(['m1', 'm2', 'm3', expect.stringMatching(/^tmp_/)]);
    answer.resolve({ message: msg('s4', 4, { bodyMd: 'hello' }) });
    await sending;
    expect(flattenPages(list()).map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 's4']);
    expect(list()!.pages[0]!.hasMore).toBe(true);
  });
});

describe('markConversationRead', () => {
  it('clears the counters after the server took the read', async () => {
    const qc = client();
    qc.setQueryData<ConversationList>(conversationsKey, { conversations: [conv('c1', { unreadCount: 5, unreadMentions: 2 })] });
    await markConversationRead(qc, 'c1', () => Promise.resolve());
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
  });

  it.each([
    ['the request fails', false, () => Promise.reject(new Error('x'))],
    ['the user marked it unread', true, () => Promise.resolve()],
  ])('leaves the counters when %s', async (_name, marked, post) => {
    const qc = client();
    qc.setQueryData<ConversationList>(conversationsKey, { conversations: [conv('c1', { unreadCount: 5 })] });
    if (marked) markUnread('c1');
    let asked = 0;
    await markConversationRead(qc, 'c1', () => {
      asked++;
      return post();
    });
    expect(asked).toBe(marked ? 0 : 1);
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]!.unreadCount).toBe(5);
  });
});

describe('jumpToMessage', () => {
  const window = (target: string, from: number, to: number, parentId: string | null = null): AroundWindow => ({
    messages: range(from, to),
    targetId: target,
    hasEarlier: true,
    parentId,
    parentMessage: parentId ? msg(parentId, 1) : null,
  });

  it('of two quick jumps only the second seeds the list', async () => {
    const qc = client();
    qc.setQueryData(messagesKey('c1'), pages([range(90, 95), false]));
    const counter: JumpCounter = { value: 0 };
    const first = deferred<AroundWindow>();
    const second = deferred<AroundWindow>();
    const answers = [first, second];
    const fetch = () => answers.shift()!.promise;
    const a = jumpToMessage(qc, counter, 'c1', { messageId: 'm10' }, fetch);
    const b = jumpToMessage(qc, counter, 'c1', { messageId: 'm50' }, fetch);
    second.resolve(window('m50', 45, 55));
    await b;
    first.resolve(window('m10', 5, 15));
    expect(await a).toEqual({ parentId: null, parentMessage: null, targetId: 'm10' });
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual([...range(45, 55), ...range(90, 95)].map((m) => m.id));
  });

  it('a jump into a thread waits for that thread\'s refresh, then seeds it', async () => {
    const qc = client();
    qc.setQueryData(messagesKey('c1', 'root'), pages([[msg('root', 1)], false]));
    const refresh = deferred<MessagePage>();
    const refreshing = refreshMessages(qc, 'c1', 'root', () => refresh.promise);
    const jumping = jumpToMessage(qc, { value: 0 }, 'c1', { messageId: 'm3', before: 5, after: 5 }, (conversationId, messageId, before, after) => {
      expect([conversationId, messageId, before, after]).toEqual(['c1', 'm3', 5, 5]);
      return Promise.resolve(window('m3', 1, 4, 'root'));
    });
    await new Promise((r) => setTimeout(r, 0));
    refresh.resolve({ messages: [msg('root', 1), msg('late', 9)], hasMore: false });
    await refreshing;
    const result = await jumping;
    expect(result.parentId).toBe('root');
    expect(ids(qc.getQueryData(messagesKey('c1', 'root')))).toEqual(['m1', 'm2', 'm3', 'm4', 'late']);
  });

  it('without a conversation nothing loads', async () => {
    const qc = client();
    const result = await jumpToMessage(qc, { value: 0 }, null, { messageId: 'm1' }, () => {
      throw new Error('must not load');
    });
    expect(result).toEqual({ parentId: null, parentMessage: null, targetId: 'm1' });
  });
});

describe('read position', () => {
  const messages: Message[] = range(1, 5);

  it.each([
    ['the last message not after the read time', messages[2]!.ts, 'm3'],
    ['nothing read yet', '2020-01-01T00:00:00.000Z', null],
    ['no read time', undefined, null],
    ['an invalid read time', 'soon', null],
  ])('%s', (_name, lastReadAt, expected) => expect(readUpToId(messages, lastReadAt)).toBe(expected));

  it('is fixed once both the conversation and its first page are there, and then stays', () => {
    const c = { lastReadAt: messages[1]!.ts };
    let p = nextReadPosition(NO_READ_POSITION, 'c1', undefined, undefined);
    expect(p).toMatchObject({ settled: false, readUpToId: null });
    p = nextReadPosition(p, 'c1', c, undefined);
    expect(p.settled).toBe(false);
    p = nextReadPosition(p, 'c1', c, messages);
    expect(p).toEqual({ conversationId: 'c1', settled: true, readUpToId: 'm2' });
    const later = nextReadPosition(p, 'c1', { lastReadAt: messages[4]!.ts }, messages);
    expect(later).toBe(p);
    expect(moveReadPosition(p, 'm5').readUpToId).toBe('m5');
    const other = nextReadPosition(p, 'c2', undefined, undefined);
    expect(other).toEqual({ conversationId: 'c2', settled: false, readUpToId: null });
  });
});
