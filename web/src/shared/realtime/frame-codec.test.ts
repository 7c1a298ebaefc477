import protobuf from 'protobufjs';
import { describe, expect, it, vi } from 'vitest';
import { CodecError, decodeFrame, parseJsonList, toIsoTime, WireReader } from './frame-codec';

const hex = (text: string) =>
  Uint8Array.from(
    text
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .map((b) => parseInt(b, 16)),
  );
const utf8 = (s: string) => [...new TextEncoder().encode(s)].map((b) => b.toString(16).padStart(2, '0')).join(' ');

function thrown(bytes: Uint8Array): CodecError {
  try {
    decodeFrame(bytes);
  } catch (err) {
    if (err instanceof CodecError) return err;
    throw err;
  }
  throw new Error('decodeFrame did not throw');
}

describe('decodeFrame against the reference byte vectors', () => {
  const cases: [string, string, Record<string, unknown>][] = [
    ['ping', '6A 00', { type: 'ping' }],
    ['presence', 'CA 01 06 0A 02 6D 31 10 02', { type: 'presence.update', memberId: 'm1', status: 'away' }],
    [
      'typing with a cursor',
      '0A 03 31 2D 35 C2 01 08 0A 02 63 31 12 02 6D 31',
      { type: 'typing', conversationId: 'c1', memberId: 'm1', _c: '1-5' },
    ],
    [
      'hello with resume support',
      '52 20 0A 02 6D 31 12 02 75 31 1A 02 63 31 1A 02 63 32 22 0E 08 01 10 01 1A 02 77 31 22 04 37 2D 34 32',
      {
        type: 'hello',
        memberId: 'm1',
        userId: 'u1',
        subscribedConversations: ['c1', 'c2'],
        rt: { v: 1, resume: true, workspaceId: 'w1', cursor: '7-42' },
      },
    ],
    ['resume.ok', '5A 07 08 02 12 03 33 2D 39', { type: 'resume.ok', replayed: 2, cursor: '3-9' }],
    ['resume.resync', '62 08 0A 01 78 12 03 34 2D 30', { type: 'resume.resync', reason: 'x', cursor: '4-0' }],
    [
      'message.new',
      '0A 03 33 2D 37 A2 01 31 0A 02 63 31 12 2B 0A 02 6D 31 12 02 63 31 1A 04 6D 65 6D 31 2A 02 68 69 32 02 5B 5D 3A 04 6D 65 6D 32 40 80 D0 95 FF BC 31 4A 02 5B 5D 50 00 58 2A',
      {
        type: 'message.new',
        conversationId: 'c1',
        message: {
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
        },
        _c: '3-7',
      },
    ],
    [
      'generic body',
      '0A 03 33 2D 38 9A 06 35 0A 0C 74 61 73 6B 2E 64 65 6C 65 74 65 64 12 25 7B 22 74 79 70 65 22 3A 22 74 61 73 6B 2E 64 65 6C 65 74 65 64 22 2C 22 74 61 73 6B 49 64 22 3A 22 74 31 22 7D',
      { type: 'task.deleted', taskId: 't1', _c: '3-8' },
    ],
  ];
  it.each(cases)('%s', (_name, bytes, event) => {
    expect(decodeFrame(hex(bytes))).toStrictEqual(event);
  });
});

describe('defaults and special members', () => {
  const cases: [string, string, Record<string, unknown>][] = [
    ['hello without rt has no rt member', '52 00', { type: 'hello', memberId: '', userId: '', subscribedConversations: [] }],
    [
      'rt present but empty',
      '52 02 22 00',
      { type: 'hello', memberId: '', userId: '', subscribedConversations: [], rt: { v: 0, resume: false, workspaceId: '', cursor: null } },
    ],
    ['resume.ok defaults', '5A 00', { type: 'resume.ok', replayed: 0, cursor: '' }],
    ['resume.resync defaults', '62 00', { type: 'resume.resync', reason: '', cursor: null }],
    [
      'message.new from nothing: time 0, no seq',
      'A2 01 00',
      {
        type: 'message.new',
        conversationId: '',
        message: {
          id: '',
          conversationId: '',
          memberId: '',
          parentId: null,
          bodyMd: '',
          attachmentsJson: [],
          mentions: [],
          ts: '1970-01-01T00:00:00.000Z',
          reactions: [],
          replyCount: 0,
        },
      },
    ],
    [
      'message.edited defaults to time 0',
      'AA 01 00',
      { type: 'message.edited', conversationId: '', messageId: '', bodyMd: '', editedAt: '1970-01-01T00:00:00.000Z' },
    ],
    ['message.deleted', 'B2 01 04 12 02 78 31', { type: 'message.deleted', conversationId: '', messageId: 'x1' }],
    [
      'reaction.toggled added',
      'BA 01 02 28 05',
      { type: 'reaction.toggled', conversationId: '', messageId: '', memberId: '', emoji: '', added: true },
    ],
    ['presence 7 is null', 'CA 01 02 10 07', { type: 'presence.update', memberId: '', status: null }],
    ['presence absent is null', 'CA 01 00', { type: 'presence.update', memberId: '', status: null }],
    ['presence offline', 'CA 01 02 10 06', { type: 'presence.update', memberId: '', status: 'offline' }],
    [
      'conversation.read without lastReadAt',
      'D2 01 02 20 01',
      { type: 'conversation.read', conversationId: '', memberId: '', lastReadAt: null, unread: true },
    ],
    [
      'conversation.read with lastReadAt 0',
      'D2 01 02 18 00',
      { type: 'conversation.read', conversationId: '', memberId: '', lastReadAt: '1970-01-01T00:00:00.000Z', unread: false },
    ],
    [
      'agent.run.started defaults',
      'DA 01 00',
      { type: 'agent.run.started', conversationId: null, agentId: '', agentName: null, agentHandle: null, runId: '', trigger: '' },
    ],
    [
      'agent.run.finished defaults',
      'E2 01 00',
      { type: 'agent.run.finished', conversationId: null, agentId: '', runId: '', status: '' },
    ],
    ['body 25 then body 24 gives typing', 'CA 01 00 C2 01 00', { type: 'typing', conversationId: '', memberId: '' }],
    ['an empty cursor is no cursor', '0A 00 6A 00', { type: 'ping' }],
    ['a repeated scalar keeps its last value', '5A 04 08 01 08 05', { type: 'resume.ok', replayed: 5, cursor: '' }],
    [
      'the envelope cursor replaces a generic _c',
      `0A 03 39 2D 39 9A 06 19 12 17 ${utf8('{"type":"x","_c":"1-1"}')}`,
      { type: 'x', _c: '9-9' },
    ],
    [
      'a text beginning with a byte-order mark keeps it',
      `CA 01 07 0A 05 ${utf8('\uFEFFab')}`,
      { type: 'presence.update', memberId: '\uFEFFab', status: null },
    ],
  ];
  it.each(cases)('%s', (_name, bytes, event) => {
    expect(decodeFrame(hex(bytes))).toStrictEqual(event);
  });

  it('keeps a JSON list member as parsed, also when it is no list', () => {
    const body = `32 02 ${utf8('{}')}`;
    const bytes = hex(`A2 01 06 12 04 ${body}`);
    expect((decodeFrame(bytes).message as { attachmentsJson: unknown }).attachmentsJson).toEqual({});
  });
});

describe('unknown fields are skipped by wire type', () => {
  const extras = [
    ['varint', '78 96 01'], // field 15, wire type 0
    ['fixed64', '79 01 02 03 04 05 06 07 08'], // field 15, wire type 1
    ['length-delimited', '7A 02 AA BB'], // field 15, wire type 2
    ['fixed32', '7D 01 02 03 04'], // field 15, wire type 5
  ];
  it.each(extras)('%s inside ping, inside a body, and in the envelope', (_name, extra) => {
    const n = extra.split(' ').length;
    expect(decodeFrame(hex(`6A ${n.toString(16)} ${extra}`))).toEqual({ type: 'ping' });
    const typing = `${extra} 0A 02 63 31`;
    expect(decodeFrame(hex(`C2 01 ${(n + 4).toString(16)} ${typing}`))).toEqual({ type: 'typing', conversationId: 'c1', memberId: '' });
    expect(decodeFrame(hex(`${extra} 6A 00`))).toEqual({ type: 'ping' });
  });
});

describe('varints', () => {
  it('reads a 10-byte -1 as a negative number', () => {
    const r = new WireReader(hex('FF FF FF FF FF FF FF FF FF 01'));
    expect(r.varint()).toBe(-1);
  });
  it('reads 7-byte values exactly and 8-byte values through 64 bits', () => {
    expect(new WireReader(hex('80 D0 95 FF BC 31')).varint()).toBe(1700000000000);
    expect(new WireReader(hex('FF FF FF FF FF FF FF 7F')).varint()).toBe(2 ** 56 - 1);
  });
  it('decodes a replayed count sent as a 10-byte varint', () => {
    expect(decodeFrame(hex('5A 0B 08 FF FF FF FF FF FF FF FF FF 01')).replayed).toBe(-1);
  });
});

describe('decode errors', () => {
  const cases: [string, string, string, string][] = [
    ['only a cursor', '0A 03 31 2D 35', 'empty', 'frame has no known body'],
    ['an empty frame', '', 'empty', 'frame has no known body'],
    ['truncated varint', '5A 02 08 80', 'malformed', 'truncated varint'],
    ['10th byte 02', '5A 0B 08 FF FF FF FF FF FF FF FF FF 02', 'malformed', 'varint overflow'],
    ['11-byte varint', '5A 0C 08 FF FF FF FF FF FF FF FF FF 81 01', 'malformed', 'varint overflow'],
    ['length past the frame', '6A 05 00', 'malformed', 'length out of range'],
    // The outer frame has bytes enough, but the text reaches past its body.
    ['length past a sub-message', 'C2 01 02 0A 05 41 42 43 44 45', 'malformed', 'length out of range'],
    ['invalid UTF-8', 'C2 01 03 0A 01 FF', 'malformed', 'invalid UTF-8'],
    ['truncated fixed64', '6A 03 79 01 02', 'malformed', 'truncated fixed64'],
    ['truncated fixed32', '6A 03 7D 01 02', 'malformed', 'truncated fixed32'],
    ['group in an unknown field', '6A 01 7B', 'malformed', 'unsupported wire type 3'],
    ['wire type 7', '6A 01 7F', 'malformed', 'unsupported wire type 7'],
    ['tag 0', '6A 01 00', 'malformed', 'bad tag'],
    ['text field sent as a varint', 'C2 01 02 08 01', 'malformed', 'field 1 has wire type 0'],
    ['varint field sent as text', 'CA 01 03 12 01 00', 'malformed', 'field 2 has wire type 2'],
    ['body sent as a varint', '6A 00 A0 01 00', 'malformed', 'field 20 has wire type 0'],
    ['bad attachments JSON', `A2 01 05 12 03 32 01 7B`, 'bad_json', 'a JSON list field does not parse'],
    ['generic invalid JSON', `9A 06 03 12 01 7B`, 'bad_json', 'generic event carries invalid JSON'],
    ['generic null', `9A 06 06 12 04 ${utf8('null')}`, 'bad_json', 'generic event is not an object'],
    ['generic list', `9A 06 04 12 02 ${utf8('[]')}`, 'bad_json', 'generic event is not an object'],
    ['generic without field 2', `9A 06 00`, 'bad_json', 'generic event carries invalid JSON'],
    ['an error in an earlier body fails the frame', 'C2 01 02 08 01 6A 00', 'malformed', 'field 1 has wire type 0'],
  ];
  it.each(cases)('%s', (_name, bytes, kind, message) => {
    const err = thrown(hex(bytes));
    expect(err.name).toBe('CodecError');
    expect(err.kind).toBe(kind);
    expect(err.message).toBe(message);
  });
});

describe('helpers', () => {
  it.each([
    [0, '1970-01-01T00:00:00.000Z'],
    [1700000000000, '2023-11-14T22:13:20.000Z'],
    [1.5, null],
    [253402300800000, null], // year 10000
    [-62167219200001, null], // before year 0
    [-62167219200000, '0000-01-01T00:00:00.000Z'],
  ])('toIsoTime(%s)', (ms, iso) => {
    expect(toIsoTime(ms)).toBe(iso);
  });
  it('parseJsonList', () => {
    expect(parseJsonList('')).toEqual([]);
    expect(parseJsonList('[1]')).toEqual([1]);
    expect(() => parseJsonList('[')).toThrow(CodecError);
  });
});

// An independent encoder: the schema written as a .proto file and encoded by
// protobufjs. A wrong field number or wire type in the decoder shows up here.
const PROTO = `
syntax = "proto3";
message Rt { uint64 v = 1; uint64 resume = 2; string workspace_id = 3; optional string cursor = 4; }
message Hello { string member_id = 1; string user_id = 2; repeated string subscribed = 3; Rt rt = 4; }
message ResumeOk { uint64 replayed = 1; string cursor = 2; }
message ResumeResync { string reason = 1; optional string cursor = 2; }
message Ping {}
message Msg {
  string id = 1; string conversation_id = 2; string member_id = 3; optional string parent_id = 4;
  string body_md = 5; string attachments_json = 6; repeated string mentions = 7; uint64 ts = 8;
  string reactions = 9; uint64 reply_count = 10; optional uint64 seq = 11;
}
message MessageNew { string conversation_id = 1; Msg message = 2; }
message MessageEdited { string conversation_id = 1; string message_id = 2; string body_md = 3; uint64 edited_at = 4; }
message MessageDeleted { string conversation_id = 1; string message_id = 2; }
message ReactionToggled { string conversation_id = 1; string message_id = 2; string member_id = 3; string emoji = 4; uint64 added = 5; }
message Typing { string conversation_id = 1; string member_id = 2; }
message Presence { string member_id = 1; uint64 status = 2; }
message ConversationRead { string conversation_id = 1; string member_id = 2; optional uint64 last_read_at = 3; uint64 unread = 4; }
message AgentRunStarted { optional string conversation_id = 1; string agent_id = 2; optional string agent_name = 3; optional string agent_handle = 4; string run_id = 5; string trigger = 6; }
message AgentRunFinished { optional string conversation_id = 1; string agent_id = 2; string run_id = 3; string status = 4; }
message Generic { string type = 1; string json = 2; }
message Frame {
  string cursor = 1;
  oneof body {
    Hello hello = 10; ResumeOk resume_ok = 11; ResumeResync resume_resync = 12; Ping ping = 13;
    MessageNew message_new = 20; MessageEdited message_edited = 21; MessageDeleted message_deleted = 22;
    ReactionToggled reaction_toggled = 23; Typing typing = 24; Presence presence = 25;
    ConversationRead conversation_read = 26; AgentRunStarted agent_run_started = 27;
    AgentRunFinished agent_run_finished = 28; Generic generic = 99;
  }
}`;

describe('contract with an independent encoder', () => {
  const Frame = protobuf.parse(PROTO, { keepCase: false }).root.lookupType('Frame');
  const encode = (value: Record<string, unknown>) => Frame.encode(Frame.fromObject(value)).finish();

  const ts = 1700000000123;
  const iso = '2023-11-14T22:13:20.123Z';
  const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    [
      'hello',
      { hello: { memberId: 'm', userId: 'u', subscribed: ['a', 'b'], rt: { v: 1, resume: 1, workspaceId: 'w', cursor: '1-2' } } },
      { type: 'hello', memberId: 'm', userId: 'u', subscribedConversations: ['a', 'b'], rt: { v: 1, resume: true, workspaceId: 'w', cursor: '1-2' } },
    ],
    ['resume.ok', { resumeOk: { replayed: 3, cursor: '5-6' } }, { type: 'resume.ok', replayed: 3, cursor: '5-6' }],
    ['resume.resync', { resumeResync: { reason: 'epoch', cursor: '8-0' } }, { type: 'resume.resync', reason: 'epoch', cursor: '8-0' }],
    ['ping', { ping: {} }, { type: 'ping' }],
    [
      'message.new',
      {
        cursor: '2-3',
        messageNew: {
          conversationId: 'c',
          message: {
            id: 'i', conversationId: 'c', memberId: 'mm', parentId: 'p', bodyMd: 'héllo 👋',
            attachmentsJson: '[{"key":"k"}]', mentions: ['x', 'y'], ts, reactions: '[{"emoji":"👍","memberId":"x"}]',
            replyCount: 4, seq: 9007199254740991,
          },
        },
      },
      {
        type: 'message.new',
        conversationId: 'c',
        message: {
          id: 'i', conversationId: 'c', memberId: 'mm', parentId: 'p', bodyMd: 'héllo 👋', attachmentsJson: [{ key: 'k' }],
          mentions: ['x', 'y'], ts: iso, reactions: [{ emoji: '👍', memberId: 'x' }], replyCount: 4, seq: 9007199254740991,
        },
        _c: '2-3',
      },
    ],
    [
      'message.edited',
      { messageEdited: { conversationId: 'c', messageId: 'i', bodyMd: 'b', editedAt: ts } },
      { type: 'message.edited', conversationId: 'c', messageId: 'i', bodyMd: 'b', editedAt: iso },
    ],
    ['message.deleted', { messageDeleted: { conversationId: 'c', messageId: 'i' } }, { type: 'message.deleted', conversationId: 'c', messageId: 'i' }],
    [
      'reaction.toggled',
      { reactionToggled: { conversationId: 'c', messageId: 'i', memberId: 'm', emoji: '🎉', added: 1 } },
      { type: 'reaction.toggled', conversationId: 'c', messageId: 'i', memberId: 'm', emoji: '🎉', added: true },
    ],
    ['typing', { typing: { conversationId: 'c', memberId: 'm' } }, { type: 'typing', conversationId: 'c', memberId: 'm' }],
    ['presence', { presence: { memberId: 'm', status: 4 } }, { type: 'presence.update', memberId: 'm', status: 'working' }],
    [
      'conversation.read',
      { conversationRead: { conversationId: 'c', memberId: 'm', lastReadAt: ts, unread: 0 } },
      { type: 'conversation.read', conversationId: 'c', memberId: 'm', lastReadAt: iso, unread: false },
    ],
    [
      'agent.run.started',
      { agentRunStarted: { conversationId: 'c', agentId: 'a', agentName: 'Ada', agentHandle: 'ada', runId: 'r', trigger: 'mention' } },
      { type: 'agent.run.started', conversationId: 'c', agentId: 'a', agentName: 'Ada', agentHandle: 'ada', runId: 'r', trigger: 'mention' },
    ],
    [
      'agent.run.finished',
      { agentRunFinished: { conversationId: 'c', agentId: 'a', runId: 'r', status: 'ok' } },
      { type: 'agent.run.finished', conversationId: 'c', agentId: 'a', runId: 'r', status: 'ok' },
    ],
    [
      'generic',
      { cursor: '4-4', generic: { type: 'goal.deleted', json: '{"type":"goal.deleted","goalId":"g"}' } },
      { type: 'goal.deleted', goalId: 'g', _c: '4-4' },
    ],
  ];
  it.each(cases)('%s', (_name, frame, event) => {
    expect(decodeFrame(encode(frame))).toStrictEqual(event);
  });
});

describe('hostile input', () => {
  // A small seeded generator, so a failure can be replayed.
  function prng(seed: number) {
    return () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x80000000;
    };
  }
  const VALID = [
    '6A 00',
    '0A 03 31 2D 35 C2 01 08 0A 02 63 31 12 02 6D 31',
    '52 20 0A 02 6D 31 12 02 75 31 1A 02 63 31 1A 02 63 32 22 0E 08 01 10 01 1A 02 77 31 22 04 37 2D 34 32',
    '0A 03 33 2D 37 A2 01 31 0A 02 63 31 12 2B 0A 02 6D 31 12 02 63 31 1A 04 6D 65 6D 31 2A 02 68 69 32 02 5B 5D 3A 04 6D 65 6D 32 40 80 D0 95 FF BC 31 4A 02 5B 5D 50 00 58 2A',
  ].map(hex);

  it('fails only with CodecError on random and mutated frames', () => {
    const random = prng(7);
    const others: unknown[] = [];
    for (let i = 0; i < 20000; i++) {
      let bytes: Uint8Array;
      if (i % 2 === 0) {
        bytes = Uint8Array.from({ length: Math.floor(random() * 40) }, () => Math.floor(random() * 256));
      } else {
        bytes = Uint8Array.from(VALID[i % VALID.length]!);
        const flips = 1 + Math.floor(random() * 3);
        for (let f = 0; f < flips; f++) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
        if (random() < 0.3) bytes = bytes.subarray(0, Math.floor(random() * bytes.length));
      }
      try {
        expect(decodeFrame(bytes)).toBeTypeOf('object');
      } catch (err) {
        if (!(err instanceof CodecError)) others.push(err);
      }
    }
    expect(others).toEqual([]);
  });
});

describe('texts, times and lists decoded straight from the bytes', () => {
  // A second copy of the decoder, with none of the names the first has kept.
  async function freshDecoder(): Promise<typeof import('./frame-codec')> {
    vi.resetModules();
    return await import('./frame-codec');
  }
  const typingFrame = (memberBytes: number[]) => {
    const body = [0x12, ...varint(memberBytes.length), ...memberBytes];
    return Uint8Array.from([0xc2, 0x01, ...varint(body.length), ...body]);
  };
  // The same bytes as a name (the conversation, kept and handed out again) and
  // as a plain text (the message id, decoded each time).
  const deletedFrame = (bytes: number[]) => {
    const body = [0x0a, ...varint(bytes.length), ...bytes, 0x12, ...varint(bytes.length), ...bytes];
    return Uint8Array.from([0xb2, 0x01, ...varint(body.length), ...body]);
  };
  function varint(n: number): number[] {
    const out: number[] = [];
    while (n >= 0x80) {
      out.push((n & 0x7f) | 0x80);
      n = Math.floor(n / 128);
    }
    out.push(n);
    return out;
  }
  const texts: [string, string][] = [
    ['empty', ''],
    ['one ASCII byte', 'q'],
    ['48 ASCII bytes', 'n'.repeat(47) + 'm'],
    ['49 ASCII bytes', 'n'.repeat(48) + 'm'],
    ['64 ASCII bytes', 'a'.repeat(64)],
    ['65 ASCII bytes', 'b'.repeat(65)],
    ['one two-byte character among ASCII', `${'x'.repeat(30)}é${'y'.repeat(20)}`],
    ['an emoji alone', '👍'],
    ['two-byte characters', 'café déjà Größe'],
    ['three-byte characters', '한국어 日本語 €'],
    ['surrogate pairs', '👍🎉 🚀 𝄞'],
    ['a mix of every width, long', `${'naïve 日本 👋 text '.repeat(40)}`],
    ['U+FFFF and U+10FFFF', '\uffff \u{10ffff}'],
    ['NUL and DEL', '\u0000\u007f'],
    ['long ASCII', 'z'.repeat(5000)],
    ['512 bytes ending in a three-byte character', `${'k'.repeat(509)}€`],
    ['513 bytes ending in a three-byte character', `${'k'.repeat(510)}€`],
    ['16 383 bytes, the longest length of two bytes', 'c'.repeat(16_383)],
    ['16 384 bytes, the shortest length of three bytes', 'd'.repeat(16_384)],
    ['long, ending in a three-byte character', `${'x'.repeat(5000)} ✓`],
    ['a large frame', 'é'.repeat(200_000)],
  ];
  it.each(texts)('%s reads as the text sent, as a name and as a plain text, the first time and again', async (_name, text) => {
    const fresh = await freshDecoder();
    const bytes = [...new TextEncoder().encode(text)];
    for (const decode of [decodeFrame, decodeFrame, fresh.decodeFrame]) {
      expect(decode(typingFrame(bytes))).toStrictEqual({ type: 'typing', conversationId: '', memberId: text });
      expect(decode(deletedFrame(bytes))).toStrictEqual({ type: 'message.deleted', conversationId: text, messageId: text });
    }
  });

  const invalid: [string, number[]][] = [
    ['a stray continuation byte', [0x61, 0x80]],
    ['an overlong two-byte form', [0xc0, 0x80]],
    ['an overlong C1 lead', [0xc1, 0xbf]],
    ['an overlong three-byte form', [0xe0, 0x80, 0x80]],
    ['a surrogate', [0xed, 0xa0, 0x80]],
    ['an overlong four-byte form', [0xf0, 0x80, 0x80, 0x80]],
    ['above U+10FFFF', [0xf4, 0x90, 0x80, 0x80]],
    ['a lead byte F5', [0xf5, 0x80, 0x80, 0x80]],
    ['a truncated three-byte sequence', [0x61, 0xe2, 0x82]],
    ['a truncated four-byte sequence at the end', [0xf0, 0x9f, 0x91]],
    ['a sequence broken by ASCII', [0xe2, 0x41, 0x82]],
    ['FF', [0xff]],
  ];
  it.each(invalid)('%s is invalid UTF-8, as a name and as a plain text, short and long', async (_name, bytes) => {
    const fresh = await freshDecoder();
    for (const padding of [0, 30, 70, 5000]) {
      const withText = [...bytes, ...Array<number>(padding).fill(0x61)];
      for (const decode of [decodeFrame, fresh.decodeFrame]) {
        for (const frame of [typingFrame(withText), deletedFrame(withText)]) {
          let err: unknown;
          try {
            decode(frame);
          } catch (e) {
            err = e;
          }
          expect(err).toMatchObject({ name: 'CodecError', kind: 'malformed', message: 'invalid UTF-8' });
        }
      }
    }
  });

  it('keeps telling names apart when there are more of them than it keeps, and after a name failed', () => {
    const name = (i: number) => `${i.toString(16).padStart(8, '0')}-4a1c-9e0b-${(i * 7919).toString(36)}`;
    const encoded = (i: number) => [...new TextEncoder().encode(name(i))];
    const order = Array.from({ length: 3000 }, (_, i) => i);
    for (const i of order) expect(decodeFrame(typingFrame(encoded(i))).memberId).toBe(name(i));
    for (const i of order.reverse()) expect(decodeFrame(typingFrame(encoded(i))).memberId).toBe(name(i));
    // Names that differ only in a byte the lookup does not hash.
    const alike = ['aaaaaaaaaXaaaaaaa', 'aaaaaaaaaYaaaaaaa', 'aaaaaaaaaaaaaaaaa'];
    for (let round = 0; round < 2; round++) {
      for (const text of alike) expect(decodeFrame(typingFrame([...new TextEncoder().encode(text)])).memberId).toBe(text);
    }
    // A name with a broken byte fails and leaves the name it resembles intact.
    const good = [...new TextEncoder().encode('member-é-1')];
    const broken = good.map((b, i) => (i === 8 ? 0xff : b));
    expect(decodeFrame(typingFrame(good)).memberId).toBe('member-é-1');
    expect(() => decodeFrame(typingFrame(broken))).toThrow('invalid UTF-8');
    expect(decodeFrame(typingFrame(good)).memberId).toBe('member-é-1');
  });

  it('tells apart names of every length it keeps that differ in any one byte', () => {
    const text = (bytes: number[]) => new TextDecoder().decode(Uint8Array.from(bytes));
    for (let n = 1; n <= 48; n++) {
      const base = Array.from({ length: n }, (_, i) => 0x61 + (i % 26));
      for (let at = 0; at < n; at++) {
        const other = base.map((b, i) => (i === at ? 0x30 : b));
        // In turns, so that each is looked up where the other may have been kept.
        for (const bytes of [base, other, base, other]) expect(decodeFrame(typingFrame(bytes)).memberId).toBe(text(bytes));
      }
    }
  });

  it('gives the same event or the same error as a fresh decoder on random and mutated frames', async () => {
    const fresh = await freshDecoder();
    const outcome = (decode: (b: Uint8Array) => unknown, bytes: Uint8Array) => {
      try {
        return decode(bytes);
      } catch (err) {
        // The other module's CodecError is a class of its own: compare by name, kind and message.
        const e = err as CodecError;
        return e.name === 'CodecError' ? `${e.kind}: ${e.message}` : err;
      }
    };
    const seed = [...new TextEncoder().encode('héllo 👋 wörld 日本')];
    let x = 99;
    const next = () => (x = (x * 1103515245 + 12345) & 0x7fffffff) % 256;
    for (let i = 0; i < 3000; i++) {
      const text = seed.map((b) => (next() < 12 ? next() : b));
      for (const frame of [typingFrame(text), deletedFrame(text)]) {
        const expected = outcome(fresh.decodeFrame, frame);
        expect(outcome(decodeFrame, frame)).toStrictEqual(expected);
        // Decoded again, now that the first decoder may have kept it as a name.
        expect(outcome(decodeFrame, frame)).toStrictEqual(expected);
      }
    }
  });

  it('formats times as the date type does, on both sides of the epoch and across days', () => {
    const samples = [0, -1, 1, 86_399_999, 86_400_000, -86_400_001, 951_782_400_000, 1_700_000_000_123, 253_402_300_799_999, -62_167_219_200_000];
    let x = 12345;
    for (let i = 0; i < 500; i++) {
      x = (x * 1103515245 + 12345) & 0x7fffffff;
      samples.push(Math.floor((x / 0x80000000) * 4e12) - 1e12);
    }
    for (const ms of samples) expect(toIsoTime(ms)).toBe(new Date(ms).toISOString());
  });

  it('reads an empty list text and "[]" as fresh empty lists, and parses any other', () => {
    const msg = (attachments: string, reactions: string) => {
      const enc = new TextEncoder();
      const a = [...enc.encode(attachments)];
      const r = [...enc.encode(reactions)];
      const m = [0x32, a.length, ...a, 0x4a, r.length, ...r];
      const body = [0x12, m.length, ...m];
      return Uint8Array.from([0xa2, 0x01, body.length, ...body]);
    };
    const first = decodeFrame(msg('[]', '')).message as { attachmentsJson: unknown[]; reactions: unknown[] };
    const second = decodeFrame(msg('[]', '[ ]')).message as { attachmentsJson: unknown[]; reactions: unknown[] };
    expect(first.attachmentsJson).toEqual([]);
    expect(first.reactions).toEqual([]);
    expect(second.reactions).toEqual([]);
    // Each event gets lists of its own: a listener that pushes into one does not change the next.
    first.attachmentsJson.push(1);
    expect(second.attachmentsJson).toEqual([]);
    expect((decodeFrame(msg('[{"k":1}]', '[]')).message as { attachmentsJson: unknown }).attachmentsJson).toEqual([{ k: 1 }]);
  });
});
