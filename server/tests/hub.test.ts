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

  it('gives every connection of one publish its own wire form of the event', () => {
    const hub = new Hub({ epoch: 2, logSize: 10, pingIntervalMs: 0, format: 'mixed' });
    const wire: { kind: string; sent: (string | Uint8Array)[]; transport: Transport }[] = [];
    const connect = (kind: 'ws' | 'sse', format: WireFormat) => {
      const sent: (string | Uint8Array)[] = [];
      const transport: Transport = { kind, sendBinary: (f) => void sent.push(f), sendText: (t) => void sent.push(t), close: () => undefined, buffered: () => 0 };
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
