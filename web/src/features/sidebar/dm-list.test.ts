import { describe, expect, it } from 'vitest';
import type { AgentMember, HumanMember } from '../../../../protocol/src/api';
import { conv } from '../../../tests/fakes/conversation-data';
import { buildDmList, channelBadge, channelSlug, dmPresenceClass } from './dm-list';

const human = (memberId: string, name: string): HumanMember => ({
  memberId, id: 'u' + memberId, kind: 'user', name, handle: name.toLowerCase(), email: '', role: 'member', title: null,
  avatarColor: 'slate', avatarUrl: null, statusEmoji: null, statusText: null, statusExpiresAt: null,
});
const agent = (memberId: string, name: string): AgentMember => ({
  memberId, agentId: 'a' + memberId, kind: 'agent', name, handle: name.toLowerCase(), title: null, brief: null, status: 'idle', avatarColor: 'slate',
});

describe('buildDmList', () => {
  it('sorts by the last message of the direct conversation, members without one last by name', () => {
    const members = { humans: [human('me', 'Me'), human('b', 'Bruno'), human('z', 'Zed'), human('c', 'Chiara'), human('y', 'Yara')], agents: [agent('q', 'Quill')] };
    const conversations = [
      conv('d1', { kind: 'dm', memberIds: ['me', 'b'], lastMessageAt: '2026-01-01T10:00:00Z' }),
      conv('d2', { kind: 'dm', memberIds: ['me', 'q'], lastMessageAt: '2026-01-02T10:00:00Z' }),
      conv('d3', { kind: 'dm', memberIds: ['me', 'y'], lastMessageAt: '2026-01-03T10:00:00Z', archived: true }),
      conv('self', { kind: 'dm', memberIds: ['me'], lastMessageAt: '2026-01-09T10:00:00Z' }),
      conv('ch', { kind: 'channel', memberIds: ['me', 'z'], lastMessageAt: '2026-01-09T10:00:00Z' }),
    ];
    const list = buildDmList('me', members, conversations);
    expect(list.map((e) => [e.name, e.lastMessageAt])).toEqual([
      ['Quill', '2026-01-02T10:00:00Z'],
      ['Bruno', '2026-01-01T10:00:00Z'],
      ['Chiara', null],
      ['Yara', null],
      ['Zed', null],
    ]);
    expect(list[0]!.agent).toBe(true);
    expect(list[0]!.profile).toBeNull();
  });
});

describe('sidebar rules', () => {
  it.each([
    ['General', 'general'],
    [' Launch Plan!', '-launch-plan-'],
    ['   ', '---'],
    ['ops_2-x', 'ops_2-x'],
  ])('channel name %j is sent as %j', (typed, slug) => expect(channelSlug(typed)).toBe(slug));

  it.each([
    [false, 'online', 'on'],
    [false, 'away', 'off'],
    [false, undefined, 'off'],
    [true, 'working', 'agent working'],
    [true, 'online', 'agent'],
  ])('agent %s with presence %s shows %s', (isAgent, presence, cls) => expect(dmPresenceClass(isAgent, presence)).toBe(cls));

  it.each([
    ['inactive with mentions shows mentions', false, false, 5, 2, { unread: true, badge: 2, mention: true }],
    ['inactive shows unread', false, false, 5, 0, { unread: true, badge: 5, mention: false }],
    ['open shows nothing', true, false, 5, 2, { unread: false, badge: null, mention: false }],
    ['open but marked unread shows counts', true, true, 3, 0, { unread: true, badge: 3, mention: false }],
    ['nothing unread', false, false, 0, 0, { unread: false, badge: null, mention: false }],
  ])('%s', (_name, active, marked, unreadCount, unreadMentions, expected) => {
    expect(channelBadge(conv('c', { unreadCount, unreadMentions }), active, marked)).toEqual(expected);
  });
});
