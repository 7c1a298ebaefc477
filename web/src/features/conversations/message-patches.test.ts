import { describe, expect, it } from 'vitest';
import type { ConversationList } from '../../../../protocol/src/api';
import { clearUnreadCounts, countNewMessage } from './conversation-patches';
import { applyMessageListEvent, seededList, type MessageListEvent } from './message-patches';
import { flattenPages, type MessagePages } from './message-pages';
import { conv, ids, msg, pages, range } from '../../../tests/fakes/conversation-data';

const file = (key: string) => ({ key, name: key + '.txt', contentType: 'text/plain', size: 3, url: '/api/files/' + key });

const base = () => pages([range(1, 2), true], [[msg('m3', 3, { reactions: [{ emoji: '👍', memberId: 'a' }, { emoji: '🎉', memberId: 'b' }] })], false]);

function find(data: MessagePages | undefined, id: string) {
  return flattenPages(data).find((m) => m.id === id);
}

describe('live patches of a message list', () => {
  const table: {
    name: string;
    parent: string | null;
    data: MessagePages | undefined;
    event: MessageListEvent;
    check: (result: MessagePages | undefined) => void;
  }[] = [
    {
      name: 'a new message is appended to the newest page',
      parent: null,
      data: base(),
      event: { type: 'message.new', conversationId: 'c1', message: msg('m4', 4) },
      check: (r) => {
        expect(ids(r)).toEqual(['m1', 'm2', 'm3', 'm4']);
        expect(r!.pages[1]!.messages.at(-1)!.id).toBe('m4');
      },
    },
    {
      name: 'a message that comes late goes to its place by seq, not after newer ones',
      parent: null,
      data: pages([range(1, 2), true], [[msg('m3', 3), msg('m6', 6), msg('m7', 7)], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('m5', 5) },
      check: (r) => expect(ids(r)).toEqual(['m1', 'm2', 'm3', 'm5', 'm6', 'm7']),
    },
    {
      name: 'a confirmed message goes before the unconfirmed copies of one\'s own sends',
      parent: null,
      data: pages([[msg('m3', 3), msg('tmp1'), msg('tmp2')], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('m4', 4) },
      check: (r) => expect(ids(r)).toEqual(['m3', 'm4', 'tmp1', 'tmp2']),
    },
    {
      name: 'a copy without seq stays at the end',
      parent: null,
      data: pages([[msg('m3', 3), msg('m4', 4)], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('tmp1') },
      check: (r) => expect(ids(r)).toEqual(['m3', 'm4', 'tmp1']),
    },
    {
      name: 'a new message into an empty list makes one page without more',
      parent: null,
      data: undefined,
      event: { type: 'message.new', conversationId: 'c1', message: msg('m9', 9) },
      check: (r) => expect(r).toEqual({ pages: [{ messages: [msg('m9', 9)], hasMore: false }], pageParams: [null] }),
    },
    {
      name: 'a thread reply raises the root\'s count in the main list and is not added there',
      parent: null,
      data: base(),
      event: { type: 'message.new', conversationId: 'c1', message: msg('r1', 5, { parentId: 'm2' }) },
      check: (r) => {
        expect(ids(r)).toEqual(['m1', 'm2', 'm3']);
        expect(find(r, 'm2')!.replyCount).toBe(1);
      },
    },
    {
      name: 'a thread reply is appended to its own thread',
      parent: 'm2',
      data: pages([[msg('m2', 2)], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('r1', 5, { parentId: 'm2' }) },
      check: (r) => expect(ids(r)).toEqual(['m2', 'r1']),
    },
    {
      name: 'a reply of another thread changes nothing in a thread',
      parent: 'm1',
      data: pages([[msg('m1', 1)], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('r1', 5, { parentId: 'm2' }) },
      check: (r) => expect(ids(r)).toEqual(['m1']),
    },
    {
      name: 'a main-list message is not added to a thread',
      parent: 'm1',
      data: pages([[msg('m1', 1)], false]),
      event: { type: 'message.new', conversationId: 'c1', message: msg('m7', 7) },
      check: (r) => expect(ids(r)).toEqual(['m1']),
    },
    {
      name: 'an edit takes the body and time of the event',
      parent: null,
      data: base(),
      event: { type: 'message.edited', conversationId: 'c1', messageId: 'm1', bodyMd: 'fixed', editedAt: '2026-02-01T00:00:00.000Z' },
      check: (r) => expect(find(r, 'm1')).toMatchObject({ bodyMd: 'fixed', editedAt: '2026-02-01T00:00:00.000Z' }),
    },
    {
      name: 'a delete removes the message',
      parent: null,
      data: base(),
      event: { type: 'message.deleted', conversationId: 'c1', messageId: 'm2' },
      check: (r) => expect(ids(r)).toEqual(['m1', 'm3']),
    },
    {
      name: 'a reaction added again leaves exactly one entry, at the end',
      parent: null,
      data: base(),
      event: { type: 'reaction.toggled', conversationId: 'c1', messageId: 'm3', emoji: '👍', memberId: 'a', added: true },
      check: (r) => expect(find(r, 'm3')!.reactions).toEqual([{ emoji: '🎉', memberId: 'b' }, { emoji: '👍', memberId: 'a' }]),
    },
    {
      name: 'a reaction removed leaves none of that member',
      parent: null,
      data: base(),
      event: { type: 'reaction.toggled', conversationId: 'c1', messageId: 'm3', emoji: '👍', memberId: 'a', added: false },
      check: (r) => expect(find(r, 'm3')!.reactions).toEqual([{ emoji: '🎉', memberId: 'b' }]),
    },
    {
      name: 'a pin records its time and member',
      parent: null,
      data: base(),
      event: { type: 'message.pinned', conversationId: 'c1', messageId: 'm1', pinnedAt: '2026-03-01T00:00:00.000Z', memberId: 'a' },
      check: (r) => expect(find(r, 'm1')).toMatchObject({ pinnedAt: '2026-03-01T00:00:00.000Z', pinnedBy: 'a' }),
    },
    {
      name: 'a file removed from a message leaves it the attachments the server kept',
      parent: null,
      data: pages([[msg('m1', 1, { attachmentsJson: [file('aaaaaaaa'), file('bbbbbbbb')] }), msg('m2', 2, { attachmentsJson: [file('cccccccc')] })], false]),
      event: { type: 'message.attachments', conversationId: 'c1', messageId: 'm1', attachmentsJson: [file('bbbbbbbb')] },
      check: (r) => {
        expect(find(r, 'm1')!.attachmentsJson).toEqual([file('bbbbbbbb')]);
        expect(find(r, 'm1')!.bodyMd).toBe('text m1');
        expect(find(r, 'm2')!.attachmentsJson).toEqual([file('cccccccc')]);
      },
    },
    {
      name: 'the last file removed leaves a message without attachments',
      parent: null,
      data: pages([range(1, 2), true], [[msg('m3', 3, { attachmentsJson: [file('aaaaaaaa')] })], false]),
      event: { type: 'message.attachments', conversationId: 'c1', messageId: 'm3', attachmentsJson: [] },
      check: (r) => {
        expect(find(r, 'm3')!.attachmentsJson).toEqual([]);
        expect(ids(r)).toEqual(['m1', 'm2', 'm3']);
      },
    },
    {
      name: 'a thread list holding the message takes the change too',
      parent: 'm1',
      data: pages([[msg('m1', 1), msg('r1', 2, { parentId: 'm1', attachmentsJson: [file('aaaaaaaa')] })], false]),
      event: { type: 'message.attachments', conversationId: 'c1', messageId: 'r1', attachmentsJson: [] },
      check: (r) => expect(find(r, 'r1')!.attachmentsJson).toEqual([]),
    },
    {
      name: 'an unpin clears both',
      parent: null,
      data: pages([[msg('m1', 1, { pinnedAt: 'x', pinnedBy: 'a' })], false]),
      event: { type: 'message.pinned', conversationId: 'c1', messageId: 'm1', pinnedAt: null, memberId: 'a' },
      check: (r) => expect(find(r, 'm1')).toMatchObject({ pinnedAt: null, pinnedBy: null }),
    },
  ];

  it.each(table)('$name', ({ parent, data, event, check }) => check(applyMessageListEvent(data, parent, event)));

  it.each<[string, MessageListEvent]>([
    ['a new message already cached', { type: 'message.new', conversationId: 'c1', message: msg('m2', 2, { bodyMd: 'other' }) }],
    ['an edit of an unknown message', { type: 'message.edited', conversationId: 'c1', messageId: 'zz', bodyMd: 'x', editedAt: 'y' }],
    ['a delete of an unknown message', { type: 'message.deleted', conversationId: 'c1', messageId: 'zz' }],
    ['a file removed from an unknown message', { type: 'message.attachments', conversationId: 'c1', messageId: 'zz', attachmentsJson: [] }],
    ['a reply to a root not in the list', { type: 'message.new', conversationId: 'c1', message: msg('r', 9, { parentId: 'zz' }) }],
  ])('%s changes nothing', (_name, event) => {
    const data = base();
    expect(applyMessageListEvent(data, null, event)).toBe(data);
  });
});

describe('seededList', () => {
  it('writes the window, then newer cached messages, without duplicates', () => {
    const cached = pages([range(40, 45), false]);
    const { data, index } = seededList(cached, { messages: range(10, 42), hasEarlier: true, targetId: 'm20' });
    expect(ids(data)).toEqual(range(10, 45).map((m) => m.id));
    expect(data.pages).toHaveLength(1);
    expect(data.pages[0]!.hasMore).toBe(true);
    expect(index).toBe(10);
  });

  it('reports -1 for a target outside the window', () => {
    expect(seededList(undefined, { messages: range(1, 2), hasEarlier: false, targetId: 'x' }).index).toBe(-1);
  });
});

describe('conversation list counters', () => {
  const list = (): ConversationList => ({ conversations: [conv('c1', { unreadCount: 2 }), conv('muted', { muted: true }), conv('c3')] });
  const at = '2026-05-05T10:00:00.000Z';

  it.each([
    ['a message from someone else', 'c1', { memberId: 'm2', parentId: null, mentions: [] }, 3, 0],
    ['a message mentioning me', 'c1', { memberId: 'm2', parentId: null, mentions: ['me1'] }, 3, 1],
    ['my own message', 'c1', { memberId: 'me1', parentId: null, mentions: ['me1'] }, 2, 0],
    ['a thread reply', 'c1', { memberId: 'm2', parentId: 'root', mentions: ['me1'] }, 2, 0],
    ['a message in a muted conversation', 'muted', { memberId: 'm2', parentId: null, mentions: [] }, 0, 0],
  ] as const)('%s', (_name, conversationId, message, unread, mentions) => {
    const before = list();
    const after = countNewMessage(before, conversationId, { ...message, mentions: [...message.mentions] }, 'me1', at);
    const entry = after!.conversations.find((c) => c.id === conversationId)!;
    expect([entry.unreadCount, entry.unreadMentions]).toEqual([unread, mentions]);
    const counted = after !== before;
    expect(entry.lastMessageAt === at).toBe(counted);
  });

  it('counts a list whose entries lack counters from 0', () => {
    const bare = { conversations: [{ ...conv('c1'), unreadCount: undefined, unreadMentions: undefined } as never] };
    const after = countNewMessage(bare, 'c1', { memberId: 'x', parentId: null, mentions: [] }, 'me1', at);
    expect(after!.conversations[0]).toMatchObject({ unreadCount: 1, unreadMentions: 0 });
  });

  it('reading clears both counters and leaves a read conversation alone', () => {
    const before: ConversationList = { conversations: [conv('c1', { unreadCount: 4, unreadMentions: 1 }), conv('c3')] };
    const after = clearUnreadCounts(before, 'c1')!;
    expect(after.conversations[0]).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
    expect(clearUnreadCounts(after, 'c3')).toBe(after);
  });
});
