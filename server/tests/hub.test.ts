import { describe, expect, it } from 'vitest';
import { encodeFrame, encodeJson } from '../src/realtime/codec.js';
import { Hub, parseCursor, type Transport, type WireFormat } from '../src/realtime/hub.js';

function sink() {
  const texts: { type: string; _c?: string; replayed?: number; reason?: string }[] = [];
  const transport: Transport = {
    kind: 'sse',
    sendBinary: () => undefined,
    sendText: (t) => void texts.push(JSON.parse(t)),
    close: () => undefined,
    buffered: () => 0,
    onDrain: () => undefined,
  };
  return { texts, transport };
}

const who = (memberId: string) => ({ memberId, userId: `u-${memberId}`, workspaceId: 'w', sessionHash: `s-${memberId}` });
const seqOf = (c: string) => Number(c.split('-')[1]);

describe('hub', () => {
  it.each([
    ['0-0', { epoch: 0n, seq: 0n }],
    ['18446744073709551615-1', { epoch: 18446744073709551615n, seq: 1n }],
    ['18446744073709551616-0', null],
    ['01-5', null],
    ['1-', null],
    ['1-2-3', null],
    ['', null],
  ])('parses the cursor %j', (text, expected) => {
    expect(parseCursor(text)).toEqual(expected);
  });

  it('replays from any point of a long, compacted log in strictly increasing order', () => {
    const hub = new Hub({ epoch: 3, logSize: 5000, pingIntervalMs: 0, format: 'json' });
    const live = sink();
    hub.attach(who('a'), live.transport, ['c1'], null);
    for (let i = 0; i < 12_000; i++) hub.publish({ type: 'message.deleted', conversationId: i % 3 ? 'c1' : 'c2', messageId: `m${i}` }, { conversationId: i % 3 ? 'c1' : 'c2' });
    const delivered = live.texts.filter((t) => t._c).map((t) => seqOf(t._c!));
    expect(delivered.length).toBe(8000);
    expect(delivered.every((s, i) => i === 0 || s > delivered[i - 1]!)).toBe(true);
    for (const from of [7000, 9999, 11_999, 12_000]) {
      const again = sink();
      hub.attach(who('a'), again.transport, ['c1'], `3-${from}`);
      const replay = again.texts.filter((t) => t._c).map((t) => seqOf(t._c!));
      const expected = Array.from({ length: 12_000 - from }, (_, k) => from + 1 + k).filter((s) => (s - 1) % 3 !== 0);
      expect(replay).toEqual(expected);
      expect(again.texts.at(-1)).toEqual({ type: 'resume.ok', replayed: expected.length, cursor: '3-12000' });
    }
    const old = sink();
    hub.attach(who('a'), old.transport, ['c1'], '3-6999');
    expect(old.texts.at(-1)).toEqual({ type: 'resume.resync', reason: 'expired', cursor: '3-12000' });
    const edge = sink();
    hub.attach(who('a'), edge.transport, ['c1'], '3-7000');
    expect(edge.texts.at(-1)!.type).toBe('resume.ok');
  });

  it('keeps ephemeral events out of the log and the cursor', () => {
    const hub = new Hub({ epoch: 1, logSize: 10, pingIntervalMs: 0, format: 'json' });
    const s = sink();
    hub.attach(who('a'), s.transport, ['c'], null);
    hub.publish({ type: 'typing', conversationId: 'c', memberId: 'b' }, { conversationId: 'c' }, { ephemeral: true });
    expect(hub.head()).toBe('1-0');
    expect(s.texts.at(-1)).toEqual({ type: 'typing', conversationId: 'c', memberId: 'b' });
  });

  it('holds events for a full socket in order, sends them as it drains, and closes a reader that stopped reading half a log behind', () => {
    const hub = new Hub({ epoch: 4, logSize: 10, pingIntervalMs: 0, format: 'json', maxBacklogBytes: 0 });
    const reader = (name: string) => {
      const texts: { type: string; _c?: string }[] = [];
      const state = { full: false, closed: null as number | null, drain: () => undefined as void };
      const transport: Transport = {
        kind: 'sse',
        sendBinary: () => undefined,
        sendText: (t) => void texts.push(JSON.parse(t)),
        close: (code) => void (state.closed = code),
        buffered: () => (state.full ? Number.MAX_SAFE_INTEGER : 0),
        onDrain: (listener) => void (state.drain = listener),
      };
      hub.attach(who(name), transport, ['c'], null);
      return { texts, state, cursors: () => texts.filter((t) => t._c).map((t) => seqOf(t._c!)) };
    };
    const publish = (n: number) => {
      for (let i = 0; i < n; i++) hub.publish({ type: 'message.deleted', conversationId: 'c', messageId: `m${hub.head()}` }, { conversationId: 'c' });
    };
    const reading = reader('reading');
    const stopped = reader('stopped');
    reading.state.full = stopped.state.full = true;
    publish(3);
    expect([reading.cursors(), stopped.cursors()]).toEqual([[], []]);
    expect(stopped.state.closed).toBeNull();
    // One drains now and then: it gets everything in order and stays open.
    reading.state.full = false;
    reading.state.drain();
    reading.state.full = true;
    publish(4);
    reading.state.full = false;
    reading.state.drain();
    expect(reading.cursors()).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(reading.state.closed).toBeNull();
    // The other never drained: closed with 1013 once half the log's length of events went by.
    expect(stopped.state.closed).toBe(1013);
    expect(hub.head()).toBe('4-7');
    stopped.state.full = false;
    stopped.state.drain();
    expect(stopped.cursors()).toEqual([]);
  });

  it('gives every connection of one publish its own wire form of the event', () => {
    const hub = new Hub({ epoch: 2, logSize: 10, pingIntervalMs: 0, format: 'mixed' });
    const wire: { kind: string; sent: (string | Uint8Array)[]; transport: Transport }[] = [];
    const connect = (kind: 'ws' | 'sse', format: WireFormat) => {
      const sent: (string | Uint8Array)[] = [];
      const transport: Transport = { kind, sendBinary: (f) => void sent.push(f), sendText: (t) => void sent.push(t), close: () => undefined, buffered: () => 0, onDrain: () => undefined };
      hub.attach(who(`${kind}-${format}`), transport, ['c'], null, [], format);
      sent.length = 0;
      wire.push({ kind: `${kind} ${format}`, sent, transport });
    };
    connect('ws', 'mixed');
    connect('ws', 'json');
    connect('ws', 'generic');
    connect('sse', 'mixed');
    connect('ws', 'mixed');
    const message = { id: 'm1', conversationId: 'c', memberId: 'b', parentId: null, bodyMd: 'héllo', attachmentsJson: [], mentions: [], ts: '2026-12-16T10:00:00.000Z', reactions: [], replyCount: 0, seq: 7 };
    const events = [
      { type: 'message.new', conversationId: 'c', message },
      { type: 'conversation.updated', conversationId: 'c' },
    ] as Parameters<Hub['publish']>[0][];
    for (const ev of events) hub.publish(ev, { conversationId: 'c' });
    const expected: Record<string, (ev: (typeof events)[number], cursor: string) => string | Uint8Array> = {
      'ws mixed': (ev, c) => (ev.type === 'message.new' ? encodeFrame(ev, c) : encodeJson(ev, c)),
      'ws json': (ev, c) => encodeJson(ev, c),
      'ws generic': (ev, c) => encodeFrame(ev, c, true),
      'sse mixed': (ev, c) => encodeJson(ev, c),
    };
    for (const { kind, sent } of wire) {
      expect(sent, kind).toEqual(events.map((ev, i) => expected[kind]!(ev, `2-${i + 1}`)));
    }
  });
});
