import { describe, expect, it } from 'vitest';
import type { BusEvent } from '../../shared/realtime/bus-event';
import {
  badgeCount,
  decideNotification,
  openConversationIdForPath,
  stripMarkdown,
  type NotificationContext,
  type NotifyConversation,
} from './notify-decision';

const conversations: Record<string, NotifyConversation> = {
  C1: { kind: 'channel', name: 'general', muted: false, memberIds: ['M1', 'M2'] },
  C2: { kind: 'channel', name: '', muted: false, memberIds: ['M1', 'M2'] },
  CM: { kind: 'channel', name: 'quiet', muted: true, memberIds: ['M1', 'M2'] },
  D1: { kind: 'dm', muted: false, memberIds: ['M1', 'M2'] },
  G1: { kind: 'group', name: 'trio', muted: false, memberIds: ['M1', 'M2', 'M3'] },
};

const ctx = (over: Partial<NotificationContext> = {}): NotificationContext => ({
  meMemberId: 'M1',
  workspaceId: 'W1',
  windowFocused: true,
  openConversationId: 'C9',
  conversation: (id) => conversations[id] ?? null,
  memberName: (id) => (id === 'M2' ? 'Bea' : null),
  ...over,
});

function message(over: Record<string, unknown> = {}, conversationId = 'C1'): BusEvent {
  return {
    type: 'message.new',
    conversationId,
    message: { id: 'X1', memberId: 'M2', bodyMd: 'hello **@ada**', mentions: ['M1'], attachmentsJson: [], ...over },
  };
}

describe('decideNotification', () => {
  it.each<[string, BusEvent, Partial<NotificationContext>, unknown]>([
    ['another event type', { type: 'message.updated' }, {}, { kind: 'skip', reason: 'not_a_message' }],
    ['no conversation id', { type: 'message.new', message: { id: 'X', memberId: 'M2' } }, {}, { kind: 'skip', reason: 'malformed' }],
    ['a message that is no object', { type: 'message.new', conversationId: 'C1', message: 'hi' }, {}, { kind: 'skip', reason: 'malformed' }],
    ['a message without a sender', message({ memberId: 7 }), {}, { kind: 'skip', reason: 'malformed' }],
    ['no member id of the user', message(), { meMemberId: null }, { kind: 'skip', reason: 'no_identity' }],
    ['no workspace', message(), { workspaceId: undefined }, { kind: 'skip', reason: 'no_identity' }],
    ['the user\'s own message', message({ memberId: 'M1' }), {}, { kind: 'skip', reason: 'own' }],
    ['a deleted message', message({ deletedAt: '2026-01-01T00:00:00Z' }), {}, { kind: 'skip', reason: 'deleted' }],
    ['a conversation not in the list', message({}, 'C404'), {}, { kind: 'skip', reason: 'unknown_conversation' }],
    ['a muted channel, even mentioned', message({}, 'CM'), {}, { kind: 'skip', reason: 'muted' }],
    ['a channel message without mention', message({ mentions: [] }), {}, { kind: 'skip', reason: 'not_addressed' }],
    ['mentions that are not a list', message({ mentions: 'M1' }), {}, { kind: 'skip', reason: 'not_addressed' }],
    ['another kind without mention', message({ mentions: [] }, 'G1'), {}, { kind: 'skip', reason: 'not_addressed' }],
    ['only a code fence and tags', message({ bodyMd: '```js\n<b></b>' }), {}, { kind: 'skip', reason: 'empty' }],
    ['the open conversation, focused', message(), { openConversationId: 'C1' }, { kind: 'in_app' }],
    [
      'the open conversation, window without focus',
      message(),
      { openConversationId: 'C1', windowFocused: false },
      { kind: 'show', title: 'Bea · #general', body: 'hello @ada', link: 'tidewren://c/W1/C1/X1', tag: 'C1' },
    ],
    [
      'a mention in a channel while another one is open',
      message(),
      {},
      { kind: 'show', title: 'Bea · #general', body: 'hello @ada', link: 'tidewren://c/W1/C1/X1', tag: 'C1' },
    ],
    [
      'a direct message without mention',
      message({ mentions: [], bodyMd: 'lunch?' }, 'D1'),
      {},
      { kind: 'show', title: 'Bea', body: 'lunch?', link: 'tidewren://c/W1/D1/X1', tag: 'D1' },
    ],
    [
      'an empty body with an attachment',
      message({ bodyMd: '', attachmentsJson: [{ name: 'report.pdf' }] }, 'D1'),
      {},
      { kind: 'show', title: 'Bea', body: '📎 report.pdf', link: 'tidewren://c/W1/D1/X1', tag: 'D1' },
    ],
    [
      'a sender missing from the directory',
      message({ memberId: 'M3' }),
      {},
      { kind: 'show', title: 'Tidewren · #general', body: 'hello @ada', link: 'tidewren://c/W1/C1/X1', tag: 'C1' },
    ],
    [
      'a channel without a name',
      message({}, 'C2'),
      {},
      { kind: 'show', title: 'Bea', body: 'hello @ada', link: 'tidewren://c/W1/C2/X1', tag: 'C2' },
    ],
    [
      'a message id the link grammar refuses',
      message({ id: 'x.y' }),
      {},
      { kind: 'show', title: 'Bea · #general', body: 'hello @ada', link: 'tidewren://c/W1/C1', tag: 'C1' },
    ],
    [
      'a message id over 64 characters',
      message({ id: 'a'.repeat(65) }),
      {},
      { kind: 'show', title: 'Bea · #general', body: 'hello @ada', link: 'tidewren://c/W1/C1', tag: 'C1' },
    ],
  ])('%s', (_name, event, over, decision) => {
    expect(decideNotification(event, ctx(over))).toEqual(decision);
  });

  it('an empty body whose attachment has no name is empty', () => {
    expect(decideNotification(message({ bodyMd: '', attachmentsJson: [{ name: '' }, { name: 'b.pdf' }] }, 'D1'), ctx())).toEqual({
      kind: 'skip',
      reason: 'empty',
    });
  });
});

describe('stripMarkdown', () => {
  it.each([
    ['```ts\nconst a = 1;\n```\nafter', 'const a = 1; after'],
    ['a <span class="x">b</span> c', 'a b c'],
    ['see ![the chart](https://x/y.png) now', 'see the chart now'],
    ['read [the docs](https://x/docs)', 'read the docs'],
    ['run `npm test` please', 'run npm test please'],
    ['`not\nclosed`', '`not closed`'],
    ['## Heading\nbody', 'Heading body'],
    ['####### seven', '####### seven'],
    ['#tag', '#tag'],
    ['> quoted\n>also', 'quoted also'],
    ['- one\n* two\n+ three\n12. four', 'one two three four'],
    ['-nospace', '-nospace'],
    ['**bold** and *em*', 'bold and em'],
    ['__strong__ and _em_', 'strong and em'],
    ['snake_case_name and a__b__c', 'snake_case_name and a__b__c'],
    ['~~gone~~', 'gone'],
    ['  many   spaces\n\n\tand lines  ', 'many spaces and lines'],
  ])('%j gives %j', (input, output) => {
    expect(stripMarkdown(input)).toBe(output);
  });
});

describe('badgeCount', () => {
  it.each<[string, Parameters<typeof badgeCount>[0], number]>([
    ['no list', undefined, 0],
    ['an empty list', [], 0],
    [
      'direct messages count all unread, channels only mentions',
      [
        { kind: 'dm', unreadCount: 3, unreadMentions: 0 },
        { kind: 'channel', unreadCount: 40, unreadMentions: 2 },
        { kind: 'group', unreadCount: 5, unreadMentions: 1 },
      ],
      6,
    ],
    [
      'muted and archived never count',
      [
        { kind: 'dm', unreadCount: 3, muted: true },
        { kind: 'channel', unreadMentions: 2, archived: true },
        { kind: 'dm', unreadCount: 1 },
      ],
      1,
    ],
    ['missing or odd values count 0', [{ kind: 'dm' }, { kind: 'channel', unreadMentions: Number.NaN }, { kind: 'dm', unreadCount: -2 }], 0],
  ])('%s', (_name, list, count) => {
    expect(badgeCount(list)).toBe(count);
  });
});

describe('openConversationIdForPath', () => {
  const list = [
    { id: 'C1', kind: 'channel', memberIds: ['M1', 'M2'] },
    { id: 'D3', kind: 'dm', memberIds: ['M3', 'M4'] },
    { id: 'D2', kind: 'dm', memberIds: ['M1', 'M2'] },
  ];
  it.each<[string, string | null, string | null]>([
    ['/c/C1', 'M1', 'C1'],
    ['/c/C77', null, 'C77'],
    ['/d/M2', 'M1', 'D2'],
    ['/d/M2', null, null],
    ['/d/M9', 'M1', null],
    ['/members', 'M1', null],
    ['/', 'M1', null],
  ])('%s as %s', (path, me, id) => {
    expect(openConversationIdForPath(path, list, me)).toBe(id);
  });
});
