import type { BusDeps } from '../../src/shared/realtime/bus';
import type { SocketLike } from '../../src/shared/realtime/socket';

/** A clock with timers that run only when the test advances it. */
export class FakeClock {
  now = 1_000_000;
  private nextId = 1;
  timers = new Map<number, { at: number; fn: () => void; ms: number }>();

  setTimer = (fn: () => void, ms: number): number => {
    const id = this.nextId++;
    this.timers.set(id, { at: this.now + ms, fn, ms });
    return id;
  };
  clearTimer = (id: unknown): void => {
    this.timers.delete(id as number);
  };

  /** Delays of the pending timers, in the order they were set. */
  pending(): number[] {
    return [...this.timers.values()].map((t) => t.ms);
  }

  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      let due: [number, { at: number; fn: () => void }] | undefined;
      for (const entry of this.timers) if (entry[1].at <= end && (!due || entry[1].at < due[1].at)) due = entry;
      if (!due) break;
      this.timers.delete(due[0]);
      this.now = due[1].at;
      due[1].fn();
    }
    this.now = end;
  }
}

export class FakeSocket implements SocketLike {
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  sent: string[] = [];
  closedWith: (number | undefined)[] = [];

  constructor(
    readonly url: string,
    readonly kind: 'ws' | 'sse',
  ) {}

  send(data: string): void {
    this.sent.push(data);
  }
  close(code?: number): void {
    this.closedWith.push(code);
  }

  // Server side.
  open(): void {
    this.onopen?.();
  }
  frame(data: unknown): void {
    this.onmessage?.({ data: typeof data === 'object' && !(data instanceof Uint8Array) && !(data instanceof ArrayBuffer) ? JSON.stringify(data) : data });
  }
  serverClose(code?: number): void {
    this.onclose?.(code === undefined ? {} : { code });
  }
  hello(extra: Record<string, unknown> = {}): void {
    this.frame({ type: 'hello', memberId: 'm1', userId: 'u1', subscribedConversations: [], ...extra });
  }
}

export interface Harness {
  clock: FakeClock;
  sockets: FakeSocket[];
  deps: BusDeps;
  online: () => void;
  last: () => FakeSocket;
  random: { value: number };
}

export function harness(overrides: Partial<BusDeps> = {}): Harness {
  const clock = new FakeClock();
  const sockets: FakeSocket[] = [];
  const onlineFns = new Set<() => void>();
  const random = { value: 0.5 };
  const deps: BusDeps = {
    url: (kind) => (kind === 'ws' ? 'ws://srv/events' : 'http://srv/events/stream'),
    transport: 'ws',
    createSocket: (url) => {
      const s = new FakeSocket(url, 'ws');
      sockets.push(s);
      return s;
    },
    createSseSocket: (url) => {
      const s = new FakeSocket(url, 'sse');
      sockets.push(s);
      return s;
    },
    random: () => random.value,
    now: () => clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    onOnline: (fn) => {
      onlineFns.add(fn);
      return () => onlineFns.delete(fn);
    },
    ...overrides,
  };
  return {
    clock,
    sockets,
    deps,
    random,
    online: () => onlineFns.forEach((fn) => fn()),
    last: () => {
      const s = sockets.at(-1);
      if (!s) throw new Error('no socket was created');
      return s;
    },
  };
}
