import { describe, expect, it, vi } from 'vitest';
import { harness } from '../../../tests/fakes/realtime';
import type { BusEvent } from './bus-event';
import { busLifecycleHandler, RealtimeBus, TICKET_TIMEOUT_MS } from './bus';

function setup(overrides: Parameters<typeof harness>[0] = {}) {
  const h = harness(overrides);
  const bus = new RealtimeBus(h.deps);
  const events: BusEvent[] = [];
  bus.on((e) => events.push(e));
  const types = () => events.map((e) => e.type);
  return { ...h, bus, events, types };
}

const rt = (cursor: string) => ({ v: 1, resume: true, workspaceId: 'w1', cursor });

describe('connecting and resuming', () => {
  it('delivers frames and adopts the hello cursor, then resumes with it after a drop', () => {
    const { bus, last, clock, sockets, types, events, random } = setup();
    random.value = 0.999;
    bus.connect();
    expect(last().url).toBe('ws://srv/events');
    last().open();
    last().hello({ rt: rt('5-10') });
    last().frame({ type: 'message.new', _c: '5-11' });
    last().serverClose(1001);
    expect(clock.pending()).toEqual([499]);
    clock.advance(499);
    expect(sockets).toHaveLength(2);
    expect(last().url).toBe('ws://srv/events?cursor=5-11');
    clock.advance(3000);
    last().open();
    last().hello({ rt: rt('5-20') });
    last().frame({ type: 'message.new', _c: '5-11' }); // already seen
    last().frame({ type: 'message.new', _c: '5-12' });
    last().frame({ type: 'resume.ok', replayed: 1, cursor: '5-20' });
    last().frame({ type: 'message.new', _c: '5-19' }); // covered by the resume
    expect(types()).toEqual(['hello', 'message.new', 'hello', 'message.new', 'bus.resumed']);
    expect(events.at(-1)).toEqual({ type: 'bus.resumed', replayed: 1 });
  });

  it('a server without resume support causes a resync with the gap', () => {
    const { bus, last, clock, types, events, random } = setup();
    random.value = 0;
    bus.connect();
    last().open();
    last().hello();
    last().frame({ type: 'x', _c: '1-1' });
    last().serverClose();
    clock.advance(0);
    expect(last().url).toBe('ws://srv/events?cursor=1-1');
    clock.advance(2500);
    last().open();
    last().hello();
    expect(types()).toEqual(['hello', 'x', 'hello', 'bus.resynced']);
    expect(events.at(-1)).toEqual({ type: 'bus.resynced', gapMs: 2500 });
  });

  it('resume.resync sets the cursor unconditionally and resyncs', () => {
    const { bus, last, clock, types } = setup();
    bus.connect();
    last().open();
    last().hello({ rt: rt('9-100') });
    last().serverClose();
    clock.advance(1000);
    last().open();
    last().hello({ rt: rt('10-3') });
    last().frame({ type: 'resume.resync', reason: 'epoch', cursor: '10-3' });
    last().frame({ type: 'm', _c: '10-4' });
    expect(types()).toEqual(['hello', 'hello', 'bus.resynced', 'm']);
  });

  it('delivers an event with a malformed cursor without moving the cursor', () => {
    const { bus, last, types } = setup();
    bus.connect();
    last().open();
    last().hello({ rt: rt('1-5') });
    last().frame({ type: 'a', _c: '01-9' });
    last().frame({ type: 'b', _c: '1-5' });
    last().frame({ type: 'c', _c: '1-6' });
    expect(types()).toEqual(['hello', 'a', 'c']);
  });

  it('drops undecodable frames, including JSON that is no event object, and keeps the connection', () => {
    const { bus, last, types } = setup();
    bus.connect();
    last().open();
    last().hello();
    for (const text of ['null', '42', '[1,2]', '"hello"', '{"type":5}', '{"no":"type"}', '{broken', new Uint8Array([0x0a, 0x01, 0x31])]) {
      last().frame(text);
    }
    // A generic body whose JSON object has no text type.
    const json = new TextEncoder().encode('{"kind":"x"}');
    last().frame(Uint8Array.from([0x9a, 0x06, json.length + 2, 0x12, json.length, ...json]));
    last().frame(new Uint8Array([0x6a, 0x00]).buffer);
    expect(types()).toEqual(['hello', 'ping']);
    expect(last().closedWith).toEqual([]);
  });

  it('announces a transport other than WebSocket on its first hello', () => {
    const { bus, last, types } = setup({ transport: 'sse' });
    bus.connect();
    expect(last().kind).toBe('sse');
    last().open();
    last().hello();
    expect(types()).toEqual(['hello', 'bus.transport']);
  });
});

describe('back-off and the watchdog', () => {
  it('backs off with a doubling ceiling and starts over after a stable connection', () => {
    const { bus, last, clock, random } = setup();
    random.value = 0.999;
    bus.connect();
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      last().serverClose();
      waits.push(...clock.pending().filter((ms) => ms !== 60000));
      clock.advance(waits.at(-1)!);
    }
    expect(waits).toEqual([499, 999, 1998, 3996, 7992, 15984, 29970]);
    last().open();
    clock.advance(10000);
    last().hello();
    last().serverClose();
    expect(clock.pending()).toEqual([499]);
  });

  it('closes a silent socket with 4000 after 60 s and reconnects', () => {
    const { bus, last, clock, sockets } = setup();
    bus.connect();
    last().open();
    last().hello();
    clock.advance(59999);
    expect(last().closedWith).toEqual([]);
    last().frame({ type: 'ping' });
    clock.advance(59999);
    expect(sockets[0]!.closedWith).toEqual([]);
    clock.advance(1);
    expect(sockets[0]!.closedWith).toEqual([4000]);
    clock.advance(1000);
    expect(sockets).toHaveLength(2);
  });

  it('4401 emits bus.unauthorized once and never reconnects', () => {
    const { bus, last, clock, sockets, types } = setup();
    bus.connect();
    last().open();
    last().hello();
    last().serverClose(4401);
    clock.advance(10 * 60000);
    expect(sockets).toHaveLength(1);
    expect(types().filter((t) => t === 'bus.unauthorized')).toHaveLength(1);
  });

  it('coming online during a long wait reconnects within a second; while connected it does nothing', () => {
    const { bus, last, clock, sockets, online, random } = setup();
    random.value = 0.999;
    bus.connect();
    for (let i = 0; i < 7; i++) {
      last().serverClose();
      if (i < 6) clock.advance(clock.pending().at(-1)!);
    }
    expect(clock.pending()).toContain(29970);
    online();
    expect(clock.pending()).toEqual([999]);
    clock.advance(999);
    expect(sockets).toHaveLength(8);
    last().open();
    online();
    expect(clock.pending()).toEqual([60000]);
  });

  it('sends every subscription on open, in first-subscribed order', () => {
    const { bus, last, clock } = setup();
    bus.send({ type: 'subscribe', conversationId: 'c2' });
    bus.send({ type: 'subscribe', conversationId: 'c1' });
    bus.send({ type: 'typing', conversationId: 'c1' }); // not connected: dropped
    bus.connect();
    last().open();
    bus.send({ type: 'subscribe', conversationId: 'c3' });
    bus.send({ type: 'subscribe', conversationId: 'c2' });
    expect(last().sent.map((s) => JSON.parse(s).conversationId)).toEqual(['c2', 'c1', 'c3', 'c2']);
    last().serverClose();
    clock.advance(1000);
    last().open();
    expect(last().sent.map((s) => JSON.parse(s).conversationId)).toEqual(['c2', 'c1', 'c3']);
  });

  it('ignores the late close of a replaced socket and a listener that throws', () => {
    const { bus, last, clock, sockets, events } = setup();
    bus.on(() => {
      throw new Error('bad listener');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bus.connect();
    last().open();
    last().serverClose();
    clock.advance(1000);
    const first = sockets[0]!;
    first.serverClose(4401);
    expect(events.some((e) => e.type === 'bus.unauthorized')).toBe(false);
    last().open();
    last().hello();
    expect(events.map((e) => e.type)).toEqual(['hello']);
    expect(error).toHaveBeenCalled();
  });

  it('disconnect forgets the cursor and subscriptions and stops everything', () => {
    const { bus, last, clock, sockets } = setup();
    bus.connect();
    bus.send({ type: 'subscribe', conversationId: 'c1' });
    last().open();
    last().hello({ rt: rt('1-1') });
    bus.disconnect();
    expect(last().closedWith).toEqual([undefined]);
    expect(clock.pending()).toEqual([]);
    bus.connect();
    expect(sockets).toHaveLength(2);
    expect(last().url).toBe('ws://srv/events');
    last().open();
    expect(last().sent).toEqual([]);
  });
});

describe('tickets', () => {
  function ticketed(answer: () => Promise<string>) {
    const calls: AbortSignal[] = [];
    const s = setup({
      url: (_kind, signal) => {
        calls.push(signal);
        return answer();
      },
    });
    return { ...s, calls };
  }

  it('opens the ticketed address when the ticket arrives', async () => {
    const { bus, last, calls } = ticketed(() => Promise.resolve('ws://srv/events?ticket=T'));
    bus.connect();
    bus.connect(); // a ticket is being fetched: nothing more
    await Promise.resolve();
    expect(calls).toHaveLength(1);
    expect(last().url).toBe('ws://srv/events?ticket=T');
  });

  it('a 401 ticket answer emits bus.unauthorized and does not retry; other failures back off', async () => {
    let fail: unknown = Object.assign(new Error('unauthenticated'), { status: 401 });
    const { bus, clock, types, calls } = ticketed(() => Promise.reject(fail));
    bus.connect();
    await Promise.resolve();
    await Promise.resolve();
    expect(types()).toEqual(['bus.unauthorized']);
    expect(clock.pending()).toEqual([]);
    fail = Object.assign(new Error('http_502'), { status: 502 });
    bus.connect();
    await Promise.resolve();
    await Promise.resolve();
    expect(clock.pending()).toHaveLength(1);
    clock.advance(clock.pending()[0]!);
    expect(calls).toHaveLength(3);
  });

  it('abandons a ticket request that does not answer in 20 s and backs off', async () => {
    let resolveLate!: (url: string) => void;
    const { bus, clock, calls, sockets } = ticketed(
      () =>
        new Promise<string>((resolve) => {
          resolveLate = resolve;
        }),
    );
    bus.connect();
    expect(clock.pending()).toEqual([TICKET_TIMEOUT_MS]);
    clock.advance(TICKET_TIMEOUT_MS - 1);
    expect(calls[0]!.aborted).toBe(false);
    clock.advance(1);
    expect(calls[0]!.aborted).toBe(true);
    expect(clock.pending()).toHaveLength(1);
    // The late answer of the abandoned request is ignored.
    resolveLate('ws://srv/events?ticket=LATE');
    await Promise.resolve();
    expect(sockets).toHaveLength(0);
    clock.advance(clock.pending()[0]!);
    expect(calls).toHaveLength(2);
  });

  it('a ticket that arrives after disconnect is ignored', async () => {
    let resolve!: (url: string) => void;
    const { bus, sockets, calls } = ticketed(() => new Promise<string>((r) => (resolve = r)));
    bus.connect();
    bus.disconnect();
    expect(calls[0]!.aborted).toBe(true);
    resolve('ws://srv/events?ticket=T');
    await Promise.resolve();
    expect(sockets).toHaveLength(0);
  });
});

describe('server-sent events', () => {
  it('refreshes the stream 300 ms after a subscription its hello lacks, without back-off', () => {
    const { bus, last, clock, sockets } = setup({ transport: 'sse' });
    bus.connect();
    last().open();
    last().hello({ rt: rt('2-2'), subscribedConversations: ['c1'] });
    bus.send({ type: 'subscribe', conversationId: 'c1' });
    expect(clock.pending()).toEqual([60000]);
    bus.send({ type: 'subscribe', conversationId: 'c9' });
    bus.send({ type: 'subscribe', conversationId: 'c8' });
    expect(clock.pending()).toEqual([60000, 300]);
    clock.advance(300);
    expect(sockets[0]!.closedWith).toEqual([undefined]);
    expect(sockets).toHaveLength(2);
    expect(last().url).toBe('http://srv/events/stream?cursor=2-2');
    expect(sockets[0]!.sent).toEqual([]);
  });

  it('in auto mode, three connections that close before hello switch to SSE, and SSE probes WebSocket later', () => {
    const { bus, last, clock } = setup({ transport: 'auto' });
    bus.connect();
    for (let i = 0; i < 3; i++) {
      expect(last().kind).toBe('ws');
      last().serverClose();
      clock.advance(clock.pending()[0]!);
    }
    expect(last().kind).toBe('sse');
    last().open();
    last().hello();
    // Keep the stream alive past the probe time.
    for (let i = 0; i < 10; i++) {
      clock.advance(60000 - 1);
      last().frame({ type: 'ping' });
    }
    last().serverClose();
    clock.advance(clock.pending()[0]!);
    expect(last().kind).toBe('ws');
    // A probe that fails goes back to SSE.
    last().serverClose();
    clock.advance(clock.pending()[0]!);
    expect(last().kind).toBe('sse');
  });
});

describe('busLifecycleHandler', () => {
  it('calls back on resync and on unauthorized', () => {
    const resynced = vi.fn();
    const unauthorized = vi.fn();
    const handler = busLifecycleHandler(resynced, unauthorized);
    handler({ type: 'bus.resynced', gapMs: 3 });
    handler({ type: 'bus.unauthorized' });
    handler({ type: 'message.new' });
    expect(resynced).toHaveBeenCalledWith({ type: 'bus.resynced', gapMs: 3 });
    expect(unauthorized).toHaveBeenCalledTimes(1);
  });
});
