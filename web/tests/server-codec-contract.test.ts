// @vitest-environment node
// The substitute server's frame encoder against the page's decoder: every kind
// the server sends in binary must decode to the same event as its JSON form.
import { describe, expect, it } from 'vitest';
import type { RealtimeEvent } from '../../protocol/src/events';
import { encodeFrame, encodeJson } from '../../server/src/realtime/codec';
import { decodeFrame } from '../src/shared/realtime/frame-codec';

const message = {
  id: 'm1',
  conversationId: 'c1',
  memberId: 'mem1',
  parentId: 'p0',
  bodyMd: 'héllo **there** 👋',
  attachmentsJson: [{ key: 'k1', name: 'a.png', contentType: 'image/png', size: 3, url: '/api/files/f1' }],
  mentions: ['mem2', 'mem3'],
  ts: '2023-11-14T22:13:20.123Z',
  reactions: [{ emoji: '👍', memberId: 'mem2' }],
  replyCount: 2,
  seq: 41,
};

const EVENTS = [
  { type: 'hello', memberId: 'm1', userId: 'u1', subscribedConversations: ['c1', 'c2'], rt: { v: 1, resume: true, workspaceId: 'w1', cursor: '7-42' } },
  { type: 'hello', memberId: 'm1', userId: 'u1', subscribedConversations: [] },
  { type: 'resume.ok', replayed: 3, cursor: '7-45' },
  { type: 'resume.resync', reason: 'epoch', cursor: '8-0' },
  { type: 'ping' },
  { type: 'message.new', conversationId: 'c1', message },
  { type: 'message.new', conversationId: 'c1', message: { ...message, parentId: null, attachmentsJson: [], reactions: [], mentions: [], replyCount: 0 } },
  { type: 'message.edited', conversationId: 'c1', messageId: 'm1', bodyMd: 'new', editedAt: '2024-01-02T03:04:05.006Z' },
  { type: 'message.deleted', conversationId: 'c1', messageId: 'm1' },
  { type: 'reaction.toggled', conversationId: 'c1', messageId: 'm1', memberId: 'mem2', emoji: '🎉', added: true },
  { type: 'reaction.toggled', conversationId: 'c1', messageId: 'm1', memberId: 'mem2', emoji: '🎉', added: false },
  { type: 'typing', conversationId: 'c1', memberId: 'mem2' },
  { type: 'presence.update', memberId: 'mem2', status: 'busy' },
  { type: 'presence.update', memberId: 'mem2', status: null },
  { type: 'conversation.read', conversationId: 'c1', memberId: 'mem1', lastReadAt: '2024-01-02T03:04:05.006Z', unread: false },
  { type: 'conversation.read', conversationId: 'c1', memberId: 'mem1', lastReadAt: null, unread: true },
  { type: 'agent.run.started', conversationId: 'c1', agentId: 'a1', agentName: 'Ada', agentHandle: 'ada', runId: 'r1', trigger: 'mention' },
  { type: 'agent.run.started', conversationId: null, agentId: 'a1', agentName: null, agentHandle: null, runId: 'r1', trigger: 'scheduled' },
  { type: 'agent.run.finished', conversationId: 'c1', agentId: 'a1', runId: 'r1', status: 'ok' },
  { type: 'agent.run.finished', conversationId: null, agentId: 'a1', runId: 'r1', status: 'failed', errors: ['boom'] },
  { type: 'task.deleted', taskId: 't1' },
  { type: 'notification.read', notificationId: null },
] as unknown as RealtimeEvent[];

describe("the server's frames decode to the events it meant", () => {
  it.each(EVENTS.map((ev) => [ev.type, ev] as const))('%s', (_type, ev) => {
    for (const cursor of [null, '12-34']) {
      const expected = JSON.parse(encodeJson(ev, cursor)) as Record<string, unknown>;
      expect(decodeFrame(encodeFrame(ev, cursor))).toStrictEqual(expected);
      expect(decodeFrame(encodeFrame(ev, cursor, true))).toStrictEqual(expected);
    }
  });
});
