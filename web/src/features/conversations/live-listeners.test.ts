import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it } from 'vitest';
import type { ConversationList, MessagePage, MeAnswer } from '../../../../protocol/src/api';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { retainConversationListListener, retainMessageListListener, type EventSource } from './live-listeners';
import { clearMarkedUnreadForTesting, isMarkedUnread, markUnread } from './marked-unread';
import { flattenPages, type MessagePages } from './message-pages';
import { conversationKey, conversationsKey, messagesKey, pinsKey } from './api/query-keys';
import { meQueryOptions } from '../../shared/session/session-queries';
import { refetchAfterResync, refreshMessages } from './refresh-messages';
import { conv, ids, msg, pages, range } from '../../../tests/fakes/conversation-data';
import { sendMessage } from './send-message';
import type { SentMessage } from '../../../../protocol/src/api';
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

function client(): QueryClient {
  const qc = testQueryClient({ gcTime: Infinity });
  qc.setQueryData(meQueryOptions().queryKey, { memberId: 'me1' } as MeAnswer);
  return qc;
}

afterEach(() => clearMarkedUnreadForTesting());

describe('message list listeners', () => {
  it('a change that lands while a refresh is on its way is not undone by the older page it writes', async () => {
    const qc = client();
    const source = new FakeSource();
    const pinned = { pinnedAt: '2026-01-01T00:00:00.000Z', pinnedBy: 'm2' };
    qc.setQueryData(messagesKey('c1'), pages([[msg('m1', 1), msg('m2', 2, pinned), msg('m3', 3)], false]));
    retainMessageListListener(qc, source, 'c1', null);
    let answer!: (page: MessagePage) => void;
    const refreshing = refreshMessages(qc, 'c1', null, () => new Promise<MessagePage>((resolve) => (answer = resolve)));
    source.emit({ type: 'message.pinned', conversationId: 'c1', messageId: 'm2', pinnedAt: null, memberId: null });
    source.emit({ type: 'message.deleted', conversationId: 'c1', messageId: 'm3' });
    source.emit({ type: 'reaction.toggled', conversationId: 'c1', messageId: 'm1', emoji: '👍', memberId: 'm2', added: true });
    // The server's page was read before those changes.
    answer({ messages: [msg('m1', 1), msg('m2', 2, pinned), msg('m3', 3)], hasMore: false });
    await refreshing;
    const list = flattenPages(qc.getQueryData<MessagePages>(messagesKey('c1')));
    expect(list.map((m) => [m.id, m.pinnedAt ?? null, m.reactions.length])).toEqual([
      ['m1', null, 1],
      ['m2', null, 0],
    ]);
    // A later refresh owes nothing to the changes of the earlier one.
    await refreshMessages(qc, 'c1', null, async () => ({ messages: [msg('m1', 1), msg('m2', 2, pinned)], hasMore: false }));
    expect(flattenPages(qc.getQueryData<MessagePages>(messagesKey('c1'))).map((m) => m.pinnedAt ?? null)).toEqual([null, pinned.pinnedAt]);
  });

  it("the user's own message announced before the send is answered takes its copy's place: one row at every moment", async () => {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    retainMessageListListener(qc, source, 'c1', null);
    let answer!: (sent: SentMessage) => void;
    const posted = new Promise<SentMessage>((resolve) => (answer = resolve));
    const list = () => flattenPages(qc.getQueryData<MessagePages>(messagesKey('c1')));
    const sending = sendMessage(qc, 'c1', null, { bodyMd: 'ship it', attachments: [], clientMessageId: 'm_1' }, { post: () => posted, now: Date.now, random: Math.random });
    await new Promise((r) => setTimeout(r, 0));
    expect(list().map((m) => m.id.slice(0, 4))).toEqual(['m1', 'm2', 'tmp_']);
    // Someone else's message with the same text is not taken for the copy; the user's own one is.
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('o3', 3, { bodyMd: 'ship it', memberId: 'm2' }) });
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('s4', 4, { bodyMd: 'ship it', memberId: 'me1' }) });
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 'o3', 's4']);
    answer({ message: msg('s4', 4, { bodyMd: 'ship it', memberId: 'me1' }) });
    await sending;
    expect(list().map((m) => m.id)).toEqual(['m1', 'm2', 'o3', 's4']);
  });

  it('two holders of the main list count a thread reply once', () => {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 3), false]));
    const a = retainMessageListListener(qc, source, 'c1', null);
    const b = retainMessageListListener(qc, source, 'c1', null);
    expect(source.listeners).toHaveLength(1);
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('r1', 4, { parentId: 'm2' }) });
    const root = flattenPages(qc.getQueryData<MessagePages>(messagesKey('c1'))).find((m) => m.id === 'm2')!;
    expect(root.replyCount).toBe(1);
    a();
    a();
    expect(source.listeners).toHaveLength(1);
    b();
    expect(source.listeners).toHaveLength(0);
  });

  it('a reply reaches the thread list and the main list, each once', () => {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 3), false]));
    qc.setQueryData(messagesKey('c1', 'm2'), pages([[msg('m2', 2)], false]));
    retainMessageListListener(qc, source, 'c1', null);
    retainMessageListListener(qc, source, 'c1', 'm2');
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('r1', 4, { parentId: 'm2' }) });
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('r1', 4, { parentId: 'm2' }) });
    expect(ids(qc.getQueryData(messagesKey('c1', 'm2')))).toEqual(['m2', 'r1']);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
  });

  it('ignores events of other conversations and malformed events', () => {
    const qc = client();
    const source = new FakeSource();
    const before = pages([range(1, 2), false]);
    qc.setQueryData(messagesKey('c1'), before);
    retainMessageListListener(qc, source, 'c1', null);
    source.emit({ type: 'message.new', conversationId: 'c2', message: msg('x', 9) });
    source.emit({ type: 'message.new', conversationId: 'c1', message: 'nope' });
    source.emit({ type: 'reaction.toggled', conversationId: 'c1', messageId: 'm1', emoji: '👍' });
    expect(qc.getQueryData(messagesKey('c1'))).toBe(before);
  });

  it('a file removed from a message reaches the main list and its thread', () => {
    const qc = client();
    const source = new FakeSource();
    const attachment = { key: 'aaaaaaaa', name: 'a.txt', contentType: 'text/plain', size: 3, url: '/api/files/aaaaaaaa' };
    qc.setQueryData(messagesKey('c1'), pages([[msg('m1', 1), msg('m2', 2, { attachmentsJson: [attachment] })], false]));
    qc.setQueryData(messagesKey('c1', 'm2'), pages([[msg('m2', 2, { attachmentsJson: [attachment] })], false]));
    retainMessageListListener(qc, source, 'c1', null);
    retainMessageListListener(qc, source, 'c1', 'm2');
    source.emit({ type: 'message.attachments', conversationId: 'c1', messageId: 'm2', attachmentsJson: [] });
    for (const key of [messagesKey('c1'), messagesKey('c1', 'm2')]) {
      expect(flattenPages(qc.getQueryData<MessagePages>(key)).find((m) => m.id === 'm2')!.attachmentsJson).toEqual([]);
    }
  });

  it.each<[string, BusEvent]>([
    ['no attachments', { type: 'message.attachments', conversationId: 'c1', messageId: 'm1' }],
    ['attachments that are not a list', { type: 'message.attachments', conversationId: 'c1', messageId: 'm1', attachmentsJson: 'x' }],
    ['an attachment without a key', { type: 'message.attachments', conversationId: 'c1', messageId: 'm1', attachmentsJson: [{ name: 'a' }] }],
    ['no message id', { type: 'message.attachments', conversationId: 'c1', attachmentsJson: [] }],
  ])('leaves the list alone for a file removal with %s', (_name, event) => {
    const qc = client();
    const source = new FakeSource();
    const attachment = { key: 'aaaaaaaa', name: 'a.txt', contentType: 'text/plain', size: 3, url: '/api/files/aaaaaaaa' };
    const before = pages([[msg('m1', 1, { attachmentsJson: [attachment] })], false]);
    qc.setQueryData(messagesKey('c1'), before);
    retainMessageListListener(qc, source, 'c1', null);
    source.emit(event);
    expect(qc.getQueryData(messagesKey('c1'))).toBe(before);
  });

  it('a delete and a pin invalidate the pins of the conversation', async () => {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    qc.setQueryData(pinsKey('c1'), { pins: [] });
    retainMessageListListener(qc, source, 'c1', null);
    source.emit({ type: 'message.pinned', conversationId: 'c1', messageId: 'm1', pinnedAt: 'now', memberId: 'a' });
    expect(qc.getQueryState(pinsKey('c1'))!.isInvalidated).toBe(true);
    qc.setQueryData(pinsKey('c1'), { pins: [] });
    source.emit({ type: 'message.deleted', conversationId: 'c1', messageId: 'm1' });
    expect(qc.getQueryState(pinsKey('c1'))!.isInvalidated).toBe(true);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m2']);
  });
});

describe('the conversation list listener', () => {
  function setup() {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData<ConversationList>(conversationsKey, {
      conversations: [conv('c1', { unreadCount: 3, unreadMentions: 1 }), conv('c2')],
    });
    const release = retainConversationListListener(qc, source, () => Date.UTC(2026, 4, 1));
    const entry = (id: string) => qc.getQueryData<ConversationList>(conversationsKey)!.conversations.find((c) => c.id === id)!;
    return { qc, source, release, entry };
  }

  it('is held once however many users it has', () => {
    const { qc, source, release } = setup();
    const again = retainConversationListListener(qc, source);
    expect(source.listeners).toHaveLength(1);
    source.emit({ type: 'message.new', conversationId: 'c2', message: msg('n', 9, { memberId: 'x' }) });
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[1]!.unreadCount).toBe(1);
    release();
    again();
    expect(source.listeners).toHaveLength(0);
  });

  it('counts a new message and stamps its time', () => {
    const { source, entry } = setup();
    source.emit({ type: 'message.new', conversationId: 'c2', message: msg('n', 9, { memberId: 'x', mentions: ['me1'] }) });
    expect(entry('c2')).toMatchObject({ unreadCount: 1, unreadMentions: 1, lastMessageAt: '2026-05-01T00:00:00.000Z' });
  });

  it('fetches the list again for a message of a conversation it does not hold, counting nothing itself', () => {
    const { qc, source } = setup();
    source.emit({ type: 'message.new', conversationId: 'c9', message: msg('n', 1, { memberId: 'x' }) });
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(true);
    const list = qc.getQueryData<ConversationList>(conversationsKey)!.conversations;
    expect(list.map((c) => [c.id, c.unreadCount])).toEqual([['c1', 3], ['c2', 0]]);
  });

  it('leaves the list valid for a message of a conversation it holds', () => {
    const { qc, source } = setup();
    source.emit({ type: 'message.new', conversationId: 'c2', message: msg('n', 9, { memberId: 'x' }) });
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(false);
  });

  it.each([
    [{ type: 'conversation.new', conversationId: 'c9' }, false],
    [{ type: 'conversation.updated', conversationId: 'c1' }, true],
  ])('fetches the list again on %o', (event, ownRecord) => {
    const { qc, source } = setup();
    qc.setQueryData(conversationKey('c1'), { id: 'c1' });
    source.emit(event);
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(true);
    expect(qc.getQueryState(conversationKey('c1'))!.isInvalidated).toBe(ownRecord);
  });

  it('applies the signed-in member\'s read: counters to 0 and out of the marked set', () => {
    const { source, entry } = setup();
    markUnread('c1');
    source.emit({ type: 'conversation.read', conversationId: 'c1', memberId: 'me1', lastReadAt: null, unread: false });
    expect(entry('c1')).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
    expect(isMarkedUnread('c1')).toBe(false);
  });

  it('marks unread on the signed-in member\'s unread and refetches the list', () => {
    const { qc, source } = setup();
    source.emit({ type: 'conversation.read', conversationId: 'c2', memberId: 'me1', lastReadAt: null, unread: true });
    expect(isMarkedUnread('c2')).toBe(true);
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(true);
  });

  it.each([
    ['another member read it', 'm9', false],
    ['another member marked it unread', 'm9', true],
  ])('changes nothing when %s', (_name, memberId, unread) => {
    const { qc, source, entry } = setup();
    markUnread('c1');
    source.emit({ type: 'conversation.read', conversationId: 'c1', memberId, lastReadAt: null, unread });
    expect(entry('c1')).toMatchObject({ unreadCount: 3, unreadMentions: 1 });
    expect(isMarkedUnread('c1')).toBe(true);
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(false);
  });

  it('a revoked membership refetches the list, and "me" for the workspace', () => {
    const { qc, source } = setup();
    source.emit({ type: 'membership.revoked', scope: 'conversation', conversationId: 'c1' });
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(true);
    expect(qc.getQueryState(meQueryOptions().queryKey)!.isInvalidated).toBe(false);
    source.emit({ type: 'membership.revoked', scope: 'workspace', conversationId: null });
    expect(qc.getQueryState(meQueryOptions().queryKey)!.isInvalidated).toBe(true);
  });
});

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('refreshMessages', () => {
  it('concurrent calls share one request, and an event during it survives the merge', async () => {
    const qc = client();
    const source = new FakeSource();
    qc.setQueryData(messagesKey('c1'), pages([range(1, 10), false]));
    retainMessageListListener(qc, source, 'c1', null);
    const answer = deferred<MessagePage>();
    let calls = 0;
    const fetch = () => {
      calls++;
      return answer.promise;
    };
    const first = refreshMessages(qc, 'c1', null, fetch);
    const second = refreshMessages(qc, 'c1', null, fetch);
    expect(second).toBe(first);
    source.emit({ type: 'message.new', conversationId: 'c1', message: msg('m12', 12) });
    answer.resolve({ messages: range(9, 11), hasMore: true });
    await first;
    expect(calls).toBe(1);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual([...range(1, 11).map((m) => m.id), 'm12']);
  });

  it('a failure leaves the list as it was and a later call asks again', async () => {
    const qc = client();
    const before = pages([range(1, 3), false]);
    qc.setQueryData(messagesKey('c1'), before);
    await refreshMessages(qc, 'c1', null, () => Promise.reject(new Error('down')));
    expect(qc.getQueryData(messagesKey('c1'))).toBe(before);
    let calls = 0;
    await refreshMessages(qc, 'c1', null, () => {
      calls++;
      return Promise.resolve({ messages: range(3, 4), hasMore: true });
    });
    expect(calls).toBe(1);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3', 'm4']);
  });

  it('does nothing for a list that is not cached', async () => {
    const qc = client();
    let calls = 0;
    await refreshMessages(qc, 'c1', null, () => {
      calls++;
      return Promise.resolve({ messages: [], hasMore: false });
    });
    expect(calls).toBe(0);
    expect(qc.getQueryData(messagesKey('c1'))).toBeUndefined();
  });
});

describe('refetchAfterResync', () => {
  it('invalidates everything but message lists and refreshes only the observed lists', async () => {
    const qc = client();
    qc.setQueryData(conversationsKey, { conversations: [] });
    qc.setQueryData(messagesKey('c1'), pages([range(1, 2), false]));
    qc.setQueryData(messagesKey('c2'), pages([range(1, 2), false]));
    qc.setQueryData(messagesKey('c1', 'm1'), pages([[msg('m1', 1)], false]));
    const observe = (key: readonly unknown[]) =>
      new QueryObserver(qc, { queryKey: key, queryFn: () => Promise.reject(new Error('no fetch')), staleTime: Infinity }).subscribe(() => undefined);
    const offs = [observe(messagesKey('c1')), observe(messagesKey('c1', 'm1'))];
    const asked: string[] = [];
    await refetchAfterResync(qc, (conversationId, parentId) => {
      asked.push(`${conversationId}/${parentId ?? 'root'}`);
      return Promise.resolve({ messages: [msg('m1', 1), msg('m2', 2), msg('m3', 3)], hasMore: false });
    });
    expect(asked.sort()).toEqual(['c1/m1', 'c1/root']);
    expect(qc.getQueryState(conversationsKey)!.isInvalidated).toBe(true);
    expect(qc.getQueryState(meQueryOptions().queryKey)!.isInvalidated).toBe(true);
    expect(qc.getQueryState(messagesKey('c1'))!.isInvalidated).toBe(false);
    expect(ids(qc.getQueryData(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
    expect(ids(qc.getQueryData(messagesKey('c2')))).toEqual(['m1', 'm2']);
    offs.forEach((off) => off());
  });
});
