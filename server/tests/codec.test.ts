import { describe, expect, it } from 'vitest';
import type { Message } from '@tidewren/protocol/src/api.js';
import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';
import { encodeFrame, encodeJson } from '../src/realtime/codec.js';
import { decodeWithProtobuf } from './frame-schema.js';

const hex = (b: Uint8Array) => Buffer.from(b).toString('hex').toUpperCase().replace(/(..)(?!$)/g, '$1 ');

const message: Message = {
  id: 'm1',
  conversationId: 'c1',
  memberId: 'mem1',
  parentId: null,
  bodyMd: 'hi',
  attachmentsJson: [],
  mentions: ['mem2'],
  ts: '2023-11-14T22:13:20.000Z',
  reactions: [],
  replyCount: 0,
  seq: 42,
};

describe('binary frame encoder', () => {
  it.each<[string, RealtimeEvent, string | null, string]>([
    ['ping', { type: 'ping' }, null, '6A 00'],
    ['presence', { type: 'presence.update', memberId: 'm1', status: 'away' }, null, 'CA 01 06 0A 02 6D 31 10 02'],
    ['typing with a cursor', { type: 'typing', conversationId: 'c1', memberId: 'm1' }, '1-5', '0A 03 31 2D 35 C2 01 08 0A 02 63 31 12 02 6D 31'],
    [
      'hello',
      { type: 'hello', memberId: 'm1', userId: 'u1', subscribedConversations: ['c1', 'c2'], rt: { v: 1, resume: true, workspaceId: 'w1', cursor: '7-42' } },
      null,
      '52 20 0A 02 6D 31 12 02 75 31 1A 02 63 31 1A 02 63 32 22 0E 08 01 10 01 1A 02 77 31 22 04 37 2D 34 32',
    ],
    ['resume.ok', { type: 'resume.ok', replayed: 2, cursor: '3-9' }, null, '5A 07 08 02 12 03 33 2D 39'],
    ['resume.resync', { type: 'resume.resync', reason: 'x', cursor: '4-0' }, null, '62 08 0A 01 78 12 03 34 2D 30'],
    [
      'message.new',
      { type: 'message.new', conversationId: 'c1', message },
      '3-7',
      '0A 03 33 2D 37 A2 01 31 0A 02 63 31 12 2B 0A 02 6D 31 12 02 63 31 1A 04 6D 65 6D 31 2A 02 68 69 32 02 5B 5D 3A 04 6D 65 6D 32 40 80 D0 95 FF BC 31 4A 02 5B 5D 50 00 58 2A',
    ],
    [
      'a generic event',
      { type: 'task.deleted', taskId: 't1' },
      '3-8',
      '0A 03 33 2D 38 9A 06 35 0A 0C 74 61 73 6B 2E 64 65 6C 65 74 65 64 12 25 7B 22 74 79 70 65 22 3A 22 74 61 73 6B 2E 64 65 6C 65 74 65 64 22 2C 22 74 61 73 6B 49 64 22 3A 22 74 31 22 7D',
    ],
  ])('encodes %s byte for byte', (_name, event, cursor, expected) => {
    expect(hex(encodeFrame(event, cursor))).toBe(expected);
  });

  it('puts a finished run with errors in the generic body, and writes the JSON form with _c', () => {
    const ev: RealtimeEvent = { type: 'agent.run.finished', conversationId: 'c1', agentId: 'a1', runId: 'r1', status: 'failed', errors: ['boom'] };
    const frame = encodeFrame(ev, '1-2');
    expect(hex(frame.subarray(5, 7))).toBe('9A 06');
    expect(JSON.parse(encodeJson(ev, '1-2'))).toEqual({ ...ev, _c: '1-2' });
  });
});

describe('frames read by an independent decoder', () => {
  const cases: [RealtimeEvent, string, Record<string, unknown>][] = [
    [{ type: 'hello', memberId: 'm', userId: 'u', subscribedConversations: ['c'], rt: { v: 1, resume: true, workspaceId: 'w', cursor: '9-0' } }, 'hello', { memberId: 'm', userId: 'u', subscribedConversations: ['c'], rt: { v: 1, resume: 1, workspaceId: 'w', cursor: '9-0' } }],
    [{ type: 'resume.ok', replayed: 3, cursor: '9-3' }, 'resumeOk', { replayed: 3, cursor: '9-3' }],
    [{ type: 'resume.resync', reason: 'epoch', cursor: '9-3' }, 'resumeResync', { reason: 'epoch', cursor: '9-3' }],
    [{ type: 'ping' }, 'ping', {}],
    [{ type: 'message.new', conversationId: 'c1', message: { ...message, parentId: 'p1', attachmentsJson: [{ key: 'k', name: 'a.png', contentType: 'image/png', size: 3, url: '/api/files/k', width: 2, height: 1 }], reactions: [{ emoji: '👍', memberId: 'mem2' }], replyCount: 4 } }, 'messageNew', {
      conversationId: 'c1',
      message: { id: 'm1', conversationId: 'c1', memberId: 'mem1', parentId: 'p1', bodyMd: 'hi', attachmentsJson: '[{"key":"k","name":"a.png","contentType":"image/png","size":3,"url":"/api/files/k","width":2,"height":1}]', mentions: ['mem2'], ts: 1700000000000, reactions: '[{"emoji":"👍","memberId":"mem2"}]', replyCount: 4, seq: 42 },
    }],
    [{ type: 'message.edited', conversationId: 'c', messageId: 'm', bodyMd: 'b', editedAt: '2023-11-14T22:13:20.000Z' }, 'messageEdited', { conversationId: 'c', messageId: 'm', bodyMd: 'b', editedAt: 1700000000000 }],
    [{ type: 'message.deleted', conversationId: 'c', messageId: 'm' }, 'messageDeleted', { conversationId: 'c', messageId: 'm' }],
    [{ type: 'reaction.toggled', conversationId: 'c', messageId: 'm', memberId: 'x', emoji: '🎉', added: true }, 'reactionToggled', { conversationId: 'c', messageId: 'm', memberId: 'x', emoji: '🎉', added: 1 }],
    [{ type: 'reaction.toggled', conversationId: 'c', messageId: 'm', memberId: 'x', emoji: '🎉', added: false }, 'reactionToggled', { conversationId: 'c', messageId: 'm', memberId: 'x', emoji: '🎉' }],
    [{ type: 'typing', conversationId: 'c', memberId: 'x' }, 'typing', { conversationId: 'c', memberId: 'x' }],
    [{ type: 'presence.update', memberId: 'x', status: 'working' }, 'presence', { memberId: 'x', status: 4 }],
    [{ type: 'presence.update', memberId: 'x', status: null }, 'presence', { memberId: 'x' }],
    [{ type: 'conversation.read', conversationId: 'c', memberId: 'x', lastReadAt: '2023-11-14T22:13:20.000Z', unread: false }, 'conversationRead', { conversationId: 'c', memberId: 'x', lastReadAt: 1700000000000 }],
    [{ type: 'conversation.read', conversationId: 'c', memberId: 'x', lastReadAt: null, unread: true }, 'conversationRead', { conversationId: 'c', memberId: 'x', unread: 1 }],
    [{ type: 'agent.run.started', conversationId: null, agentId: 'a', agentName: 'Scout', agentHandle: null, runId: 'r', trigger: 'mention' }, 'runStarted', { agentId: 'a', agentName: 'Scout', runId: 'r', trigger: 'mention' }],
    [{ type: 'agent.run.finished', conversationId: 'c', agentId: 'a', runId: 'r', status: 'ok' }, 'runFinished', { conversationId: 'c', agentId: 'a', runId: 'r', status: 'ok' }],
  ];

  it.each(cases)('%j decodes with the schema', (event, body, fields) => {
    const out = decodeWithProtobuf(encodeFrame(event, '5-6'));
    expect(out.cursor).toBe('5-6');
    expect(out.body).toBe(body);
    expect(out[body] ?? {}).toEqual(fields);
  });

  it.each(cases)('%j decodes from the generic body as the same event', (event) => {
    const out = decodeWithProtobuf(encodeFrame(event, '5-6', true)) as { body: string; generic: { type: string; json: string } };
    expect(out.body).toBe('generic');
    expect(out.generic.type).toBe(event.type);
    expect(JSON.parse(out.generic.json)).toEqual(event);
  });
});
