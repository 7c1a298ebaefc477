// The page's realtime connection and in-page event bus.
import type { TicketAnswer } from '../../../../protocol/src/api';
import { api } from '../api/api-client';
import { sessionMode, sseUrl, wsUrl } from '../api/server-origin';
import { backoffDelay } from './backoff';
import { isBusEvent, type BusEvent } from './bus-event';
import { decodeFrame } from './frame-codec';
import { ResumeTracker } from './resume-tracker';
import type { SocketLike } from './socket';
import { SseSocket } from './sse';
import { TransportPolicy, type TransportKind, type TransportMode } from './transport-policy';

export type TimerHandle = unknown;

/** The seams of the bus; tests hand it fakes. */
export interface BusDeps {
  /** The address for a transport kind, or a promise of one (a ticket fetch); `signal` aborts that fetch. */
  url: (kind: TransportKind, signal: AbortSignal) => string | Promise<string>;
  protocols?: string | string[] | undefined;
  transport: TransportMode;
  createSocket: (url: string, protocols?: string | string[]) => SocketLike;
  createSseSocket?: ((url: string) => SocketLike) | undefined;
  random: () => number;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
  /** Calls back when the page comes online or becomes visible; answers an unsubscribe function. */
  onOnline: (fn: () => void) => () => void;
}

export type BusListener = (event: BusEvent) => void;

export const STABLE_MS = 10000;
export const WATCHDOG_MS = 60000;
export const ONLINE_JITTER_MS = 1000;
export const STREAM_REFRESH_MS = 300;
/** A ticket request that has not answered by then is abandoned and counts as a failure. */
export const TICKET_TIMEOUT_MS = 20000;

interface Failure {
  status?: unknown;
}

export class RealtimeBus {
  private socket: SocketLike | null = null;
  private socketKind: TransportKind = 'ws';
  private readonly listeners: BusListener[] = [];
  private connected = false;
  private closed = true;
  private reconnectTimer: TimerHandle | null = null;
  private watchdogTimer: TimerHandle | null = null;
  private refreshTimer: TimerHandle | null = null;
  private ticketTimer: TimerHandle | null = null;
  private ticketAbort: AbortController | null = null;
  private attempt = 0;
  private openedAt: number | null = null;
  private disconnectedAt: number | null = null;
  private helloSeen = false;
  private opening = false;
  private generation = 0;
  private readonly subscribed = new Set<string>();
  private readonly tracker = new ResumeTracker();
  private gapMs = 0;
  private readonly policy: TransportPolicy;
  private socketGotHello = false;
  private announced: TransportKind = 'ws';
  private helloSubs: string[] = [];
  private offOnline: (() => void) | null = null;

  constructor(private readonly deps: BusDeps) {
    this.policy = new TransportPolicy(deps.transport);
  }

  on(listener: BusListener): () => void {
    this.listeners.push(listener);
    return () => {
      const i = this.listeners.indexOf(listener);
      if (i >= 0) this.listeners.splice(i, 1);
    };
  }

  emit(event: BusEvent): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(event);
      } catch (err) {
        console.error('[realtime] listener failed', err);
      }
    }
  }

  connect(): void {
    this.closed = false;
    this.cancel('reconnectTimer');
    this.offOnline ??= this.deps.onOnline(() => this.handleOnline());
    if (this.socket || this.opening) return;
    const generation = ++this.generation;
    let kind = this.policy.next(this.deps.now());
    if (kind === 'sse' && !this.deps.createSseSocket) kind = 'ws';
    const abort = new AbortController();
    let address: string | Promise<string>;
    try {
      address = this.deps.url(kind, abort.signal);
    } catch (err) {
      this.addressFailed(err);
      return;
    }
    if (typeof address === 'string') {
      this.open(address, kind);
      return;
    }
    this.opening = true;
    this.ticketAbort = abort;
    this.ticketTimer = this.deps.setTimer(() => {
      this.ticketTimer = null;
      if (generation !== this.generation || !this.opening) return;
      // Void the late answer, stop the request, and back off like any failure.
      this.generation++;
      this.opening = false;
      this.ticketAbort = null;
      abort.abort();
      this.addressFailed(new Error('ticket request timed out'));
    }, TICKET_TIMEOUT_MS);
    address.then(
      (addr) => {
        if (generation !== this.generation || this.closed) return;
        this.endTicket();
        this.open(addr, kind);
      },
      (err: unknown) => {
        if (generation !== this.generation) return;
        this.endTicket();
        this.addressFailed(err);
      },
    );
  }

  disconnect(): void {
    this.closed = true;
    this.generation++;
    if (this.opening) this.ticketAbort?.abort();
    this.endTicket();
    this.cancel('reconnectTimer');
    this.cancel('watchdogTimer');
    this.cancel('refreshTimer');
    this.offOnline?.();
    this.offOnline = null;
    this.subscribed.clear();
    this.tracker.last = null;
    this.helloSubs = [];
    this.policy.reset();
    this.announced = 'ws';
    this.attempt = 0;
    this.openedAt = null;
    this.disconnectedAt = null;
    this.helloSeen = false;
    this.gapMs = 0;
    const sock = this.socket;
    this.socket = null;
    this.connected = false;
    if (sock) this.dropSocket(sock);
  }

  send(message: { type: string; [member: string]: unknown }): void {
    const conversationId = message.conversationId;
    const subscribe = message.type === 'subscribe' && typeof conversationId === 'string';
    if (subscribe) this.subscribed.add(conversationId);
    if (subscribe && this.socketKind === 'sse') {
      if (this.socket && this.socketGotHello && !this.helloSubs.includes(conversationId)) this.scheduleStreamRefresh();
      return;
    }
    if (!this.connected || !this.socket) return;
    try {
      this.socket.send(JSON.stringify(message));
    } catch {
      // A socket that cannot send is about to close; the next open sends the subscriptions again.
    }
  }

  /** Handles the end of a socket; ignored unless it is the current one. */
  handleClose(sock: SocketLike, code: number): void {
    if (sock !== this.socket) return;
    this.cancel('watchdogTimer');
    this.connected = false;
    this.socket = null;
    const now = this.deps.now();
    if (!this.socketGotHello && code !== 4401) this.policy.failure(now);
    if (this.openedAt !== null && now - this.openedAt >= STABLE_MS) this.attempt = 0;
    this.openedAt = null;
    this.disconnectedAt = now;
    if (code === 4401) {
      this.emit({ type: 'bus.unauthorized' });
      return;
    }
    if (!this.closed) this.scheduleReconnect(backoffDelay(this.attempt++, this.deps.random));
  }

  private open(address: string, kind: TransportKind): void {
    const cursor = this.tracker.last;
    const url = cursor ? `${address}${address.includes('?') ? '&' : '?'}cursor=${encodeURIComponent(cursor)}` : address;
    let sock: SocketLike;
    try {
      sock = kind === 'sse' && this.deps.createSseSocket ? this.deps.createSseSocket(url) : this.deps.createSocket(url, this.deps.protocols);
    } catch {
      // An address the platform refuses fails like a connection that never opened.
      this.policy.failure(this.deps.now());
      this.disconnectedAt = this.deps.now();
      if (!this.closed) this.scheduleReconnect(backoffDelay(this.attempt++, this.deps.random));
      return;
    }
    this.socket = sock;
    this.socketKind = kind;
    this.socketGotHello = false;
    this.helloSubs = [];
    sock.onopen = () => this.handleOpen(sock);
    sock.onmessage = (event) => this.handleFrame(sock, event?.data);
    sock.onclose = (event) => this.handleClose(sock, typeof event?.code === 'number' ? event.code : 1006);
    sock.onerror = () => {
      if (sock !== this.socket) return;
      try {
        sock.close();
      } catch {
        // Its close handler follows either way.
      }
    };
    this.armWatchdog();
  }

  private handleOpen(sock: SocketLike): void {
    if (sock !== this.socket) return;
    this.connected = true;
    this.openedAt = this.deps.now();
    this.armWatchdog();
    if (this.socketKind !== 'ws') return;
    for (const conversationId of this.subscribed) {
      try {
        sock.send(JSON.stringify({ type: 'subscribe', conversationId }));
      } catch {
        // Ignored: the next open sends them again.
      }
    }
  }

  private handleFrame(sock: SocketLike, data: unknown): void {
    if (sock !== this.socket) return;
    this.armWatchdog();
    const frame = parseFrame(data);
    if (!frame) return;
    const now = this.deps.now();
    const reconnected = this.helloSeen && this.disconnectedAt !== null;
    const hello = frame.type === 'hello';
    if (hello && reconnected) this.gapMs = now - this.disconnectedAt!;
    const verdict = this.tracker.judge(frame, reconnected);
    if (verdict.deliver) this.emit(frame);
    if (sock !== this.socket) return;
    if (hello) {
      this.helloSeen = true;
      this.disconnectedAt = null;
      this.socketGotHello = true;
      this.policy.success();
      const subs = frame.subscribedConversations;
      this.helloSubs = Array.isArray(subs) ? subs.filter((s): s is string => typeof s === 'string') : [];
      if (this.socketKind !== this.announced) {
        this.announced = this.socketKind;
        this.emit({ type: 'bus.transport', transport: this.socketKind });
      }
    }
    if (verdict.resynced) this.emit({ type: 'bus.resynced', gapMs: this.gapMs });
    if (verdict.resumed !== undefined) this.emit({ type: 'bus.resumed', replayed: verdict.resumed });
  }

  private addressFailed(err: unknown): void {
    if ((err as Failure | null)?.status === 401) {
      this.emit({ type: 'bus.unauthorized' });
      return;
    }
    if (!this.closed) this.scheduleReconnect(backoffDelay(this.attempt++, this.deps.random));
  }

  private scheduleReconnect(ms: number): void {
    this.cancel('reconnectTimer');
    this.reconnectTimer = this.deps.setTimer(() => {
      this.reconnectTimer = null;
      if (!this.closed) this.connect();
    }, ms);
  }

  private handleOnline(): void {
    if (this.socket || this.opening || this.closed || this.reconnectTimer === null) return;
    this.scheduleReconnect(Math.floor(this.deps.random() * ONLINE_JITTER_MS));
  }

  private armWatchdog(): void {
    this.cancel('watchdogTimer');
    this.watchdogTimer = this.deps.setTimer(() => {
      this.watchdogTimer = null;
      const sock = this.socket;
      if (!sock) return;
      this.dropSocket(sock, 4000);
      this.handleClose(sock, 4000);
    }, WATCHDOG_MS);
  }

  private scheduleStreamRefresh(): void {
    if (this.refreshTimer !== null) return;
    this.refreshTimer = this.deps.setTimer(() => {
      this.refreshTimer = null;
      const sock = this.socket;
      if (!sock || this.socketKind !== 'sse' || !this.connected) return;
      const missing = [...this.subscribed].some((id) => !this.helloSubs.includes(id));
      if (!missing) return;
      this.dropSocket(sock);
      this.cancel('watchdogTimer');
      this.socket = null;
      this.connected = false;
      this.openedAt = null;
      this.disconnectedAt = this.deps.now();
      this.connect();
    }, STREAM_REFRESH_MS);
  }

  /** Detaches the bus from a socket and closes it; its close report no longer reaches the bus. */
  private dropSocket(sock: SocketLike, code?: number): void {
    sock.onopen = null;
    sock.onmessage = null;
    sock.onclose = null;
    sock.onerror = null;
    try {
      if (code === undefined) sock.close();
      else sock.close(code);
    } catch {
      // Already closed.
    }
  }

  private endTicket(): void {
    this.opening = false;
    this.ticketAbort = null;
    this.cancel('ticketTimer');
  }

  private cancel(name: 'reconnectTimer' | 'watchdogTimer' | 'refreshTimer' | 'ticketTimer'): void {
    const handle = this[name];
    if (handle !== null) this.deps.clearTimer(handle);
    this[name] = null;
  }
}

function parseFrame(data: unknown): BusEvent | null {
  let value: unknown = null;
  try {
    if (typeof data === 'string') value = JSON.parse(data);
    else if (data instanceof ArrayBuffer) value = decodeFrame(new Uint8Array(data));
    else if (ArrayBuffer.isView(data)) value = decodeFrame(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  } catch {
    // Dropped silently; the connection stays.
    return null;
  }
  // Valid JSON that is no event object (null, a number, a list, no text type),
  // as a text frame or inside a generic body, is undecodable too.
  return isBusEvent(value) ? value : null;
}

/** The realtime address for a kind: with a one-time ticket in token sessions. */
export function ticketUrl(kind: TransportKind, signal: AbortSignal): string | Promise<string> {
  const base = kind === 'sse' ? sseUrl() : wsUrl();
  if (sessionMode() !== 'token') return base;
  return api.post<Partial<TicketAnswer> | null>('/auth/ws-ticket', undefined, { signal }).then((answer) => {
    if (typeof answer?.ticket !== 'string' || answer.ticket === '') throw new Error('ticket missing');
    return `${base}?ticket=${encodeURIComponent(answer.ticket)}`;
  });
}

function browserOnOnline(fn: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const visible = () => {
    if (document.visibilityState === 'visible') fn();
  };
  window.addEventListener('online', fn);
  document.addEventListener('visibilitychange', visible);
  return () => {
    window.removeEventListener('online', fn);
    document.removeEventListener('visibilitychange', visible);
  };
}

export function defaultBusDeps(): BusDeps {
  return {
    url: ticketUrl,
    protocols: undefined,
    transport: 'ws',
    createSocket: (url, protocols) => {
      const ws = new WebSocket(url, protocols);
      ws.binaryType = 'arraybuffer';
      return ws as unknown as SocketLike;
    },
    createSseSocket: (url) => new SseSocket(url),
    random: Math.random,
    now: Date.now,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    onOnline: browserOnOnline,
  };
}

/** The dependencies of the page's bus: the browser's own facilities. */
export const busDeps: BusDeps = defaultBusDeps();

/** The page's single realtime bus. */
export const bus = new RealtimeBus(busDeps);

/** A listener for the two events the root of the page reacts to. */
export function busLifecycleHandler(onResynced: (event: BusEvent) => void, onUnauthorized?: () => void): BusListener {
  return (event) => {
    if (event.type === 'bus.resynced') onResynced(event);
    else if (event.type === 'bus.unauthorized') onUnauthorized?.();
  };
}
