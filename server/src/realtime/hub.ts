import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';
import { encodeFrame, encodeJson, hasFixedBody } from './codec.js';

/** Who receives an event. The first member that is set decides. */
export interface Audience {
  /** Only the connections of these members (for example `conversation.read`, notifications). */
  memberIds?: readonly string[];
  /** The connections subscribed to this conversation. */
  conversationId?: string;
  /** Every connection of the workspace (presence, agents, tasks). */
  workspaceId?: string;
  /** Never the connections of this member (typing). */
  exceptMemberId?: string;
}

/** How a WebSocket connection is sent its events. */
export type WireFormat = 'mixed' | 'json' | 'generic';

export interface Transport {
  readonly kind: 'ws' | 'sse';
  sendBinary(frame: Uint8Array): void;
  sendText(text: string): void;
  /** Ends the connection after what was already sent to it, so the reader sees every frame before the code. */
  close(code: number, reason: string): void;
  /** Bytes handed to the socket and not yet written out; above the limit, events wait in the connection. */
  buffered(): number;
  /** Calls `listener` whenever the socket has written out what it held. */
  onDrain(listener: () => void): void;
}

export interface ConnectionIdentity {
  memberId: string;
  userId: string;
  workspaceId: string;
  sessionHash: string;
}

/**
 * One event on its way out, with its wire forms made on first use and kept: an
 * event published to a busy conversation goes to every connection subscribed to
 * it, and each of them used to encode it again. The transports write what they
 * are given and never change it.
 */
export class Outgoing {
  private text: string | undefined;
  private fixed: Uint8Array | undefined;
  private generic: Uint8Array | undefined;
  private hasFixed: boolean | undefined;

  constructor(
    readonly event: RealtimeEvent,
    readonly cursor: string | null,
  ) {}

  json(): string {
    return (this.text ??= encodeJson(this.event, this.cursor));
  }

  fixedBody(): boolean {
    return (this.hasFixed ??= hasFixedBody(this.event));
  }

  frame(): Uint8Array {
    return (this.fixed ??= encodeFrame(this.event, this.cursor));
  }

  genericFrame(): Uint8Array {
    return (this.generic ??= encodeFrame(this.event, this.cursor, true));
  }
}

/** What a connection may leave unread before it is closed, so that it resumes from its cursor. */
export interface BacklogLimits {
  /** Bytes in the socket; above them, events wait in the connection. */
  bytes: number;
  /** Events waiting in the connection. */
  events: number;
}

/**
 * One reader. Events go straight to its socket while the socket holds less
 * than the byte limit; beyond it they wait here, in order, and go out as the
 * socket drains, so a reader that falls behind gets every event late. A
 * reader whose socket took nothing while half the replay log's length of
 * events went by, or that holds more waiting events than the log, is closed
 * with 1013 after what it was already sent, while the log still holds what it
 * missed: it resumes from its cursor.
 */
export class Connection {
  readonly subscriptions = new Set<string>();
  closed = false;
  private waiting: Outgoing[] = [];
  private next = 0;
  private progressed = false;
  /** The sequence at which the socket last took waiting events (set by the hub). */
  stalledSince = 0;

  constructor(
    readonly id: number,
    readonly who: ConnectionIdentity,
    private readonly transport: Transport,
    private readonly format: WireFormat,
    private readonly limits: BacklogLimits,
    private readonly onBehind: (conn: Connection, behind: boolean) => void,
  ) {
    transport.onDrain(() => this.flush());
  }

  get kind(): 'ws' | 'sse' {
    return this.transport.kind;
  }

  send(ev: RealtimeEvent, cursor: string | null): void {
    this.deliver(new Outgoing(ev, cursor));
  }

  /** Sends an event in this connection's wire form, made once for all the connections that take it. */
  deliver(out: Outgoing): void {
    if (this.closed) return;
    if (this.waitingCount() === 0 && this.transport.buffered() <= this.limits.bytes) {
      this.write(out);
      return;
    }
    if (this.waitingCount() >= this.limits.events) {
      this.close(1013, 'reader too slow');
      return;
    }
    if (this.waitingCount() === 0) this.onBehind(this, true);
    this.waiting.push(out);
  }

  /** Whether the socket took waiting events since the last call. */
  takeProgress(): boolean {
    const p = this.progressed;
    this.progressed = false;
    return p;
  }

  /** Events held for a socket that is full. */
  waitingCount(): number {
    return this.waiting.length - this.next;
  }

  private flush(): void {
    if (this.waitingCount() > 0) this.progressed = true;
    while (!this.closed && this.waitingCount() > 0 && this.transport.buffered() <= this.limits.bytes) this.write(this.waiting[this.next++]!);
    if (this.closed) return;
    if (this.waitingCount() === 0) {
      if (this.waiting.length === 0) return;
      this.waiting = [];
      this.next = 0;
      this.onBehind(this, false);
    } else if (this.next > 1024 && this.next > this.waiting.length / 2) {
      this.waiting = this.waiting.slice(this.next);
      this.next = 0;
    }
  }

  private write(out: Outgoing): void {
    if (this.transport.kind === 'sse' || this.format === 'json') {
      this.transport.sendText(out.json());
    } else if (this.format === 'generic') {
      this.transport.sendBinary(out.genericFrame());
    } else if (out.fixedBody()) {
      this.transport.sendBinary(out.frame());
    } else {
      this.transport.sendText(out.json());
    }
  }

  close(code: number, reason: string): void {
    if (this.closed) return;
    this.closed = true;
    if (this.waiting.length > 0) this.onBehind(this, false);
    this.waiting = [];
    this.next = 0;
    this.transport.close(code, reason);
  }
}

interface LoggedEvent {
  seq: number;
  event: RealtimeEvent;
  audience: Audience;
}

/** Unsigned 64-bit decimal without leading zeros (the cursor's number syntax). */
const U64 = /^(0|[1-9][0-9]{0,19})$/;
const U64_MAX = (1n << 64n) - 1n;

export function parseCursor(text: string): { epoch: bigint; seq: bigint } | null {
  const parts = text.split('-');
  if (parts.length !== 2) return null;
  const [a, b] = parts as [string, string];
  if (!U64.test(a) || !U64.test(b)) return null;
  const epoch = BigInt(a);
  const seq = BigInt(b);
  if (epoch > U64_MAX || seq > U64_MAX) return null;
  return { epoch, seq };
}

export interface HubOptions {
  epoch: number;
  /** How many logged events a resume can reach back. */
  logSize: number;
  pingIntervalMs: number;
  format: WireFormat;
  /** Bytes a connection's socket may hold before events wait in the connection (16 MiB). */
  maxBacklogBytes?: number;
}

/**
 * The fan-out: every event goes through `publish`, which gives logged events
 * the next cursor of this epoch, keeps them in a bounded log for resumes, and
 * writes them to each matching connection in the same turn. Because publishing
 * and attaching are both synchronous, each connection sees the cursors in
 * strictly increasing order: the replay of an attach runs before any later
 * publish can reach the new connection.
 */
export class Hub {
  readonly epoch: number;
  private seq = 0;
  private log: LoggedEvent[] = [];
  private logStart = 0;
  private readonly connections = new Set<Connection>();
  /** Connections with events waiting for their socket. */
  private readonly behind = new Set<Connection>();
  private nextId = 1;
  private pingTimer: NodeJS.Timeout | null = null;
  private onlineCounts = new Map<string, number>();
  format: WireFormat;
  /** Called with the member and workspace when a member's first connection opens or last one closes. */
  onPresence: ((memberId: string, workspaceId: string, online: boolean) => void) | null = null;

  constructor(private readonly options: HubOptions) {
    this.epoch = options.epoch;
    this.format = options.format;
    if (options.pingIntervalMs > 0) {
      this.pingTimer = setInterval(() => this.pingAll(), options.pingIntervalMs);
      this.pingTimer.unref();
    }
  }

  head(): string {
    return `${this.epoch}-${this.seq}`;
  }

  /** Publish one event. Logged events (everything but typing, presence and pings) get a cursor. */
  publish(event: RealtimeEvent, audience: Audience, options: { ephemeral?: boolean } = {}): string | null {
    let cursor: string | null = null;
    if (!options.ephemeral) {
      this.seq += 1;
      cursor = `${this.epoch}-${this.seq}`;
      this.log.push({ seq: this.seq, event, audience });
      const excess = this.log.length - this.logStart - this.options.logSize;
      if (excess > 0) this.logStart += excess;
      if (this.logStart > 4096 && this.logStart > this.log.length / 2) {
        this.log = this.log.slice(this.logStart);
        this.logStart = 0;
      }
    }
    const out = new Outgoing(event, cursor);
    for (const conn of this.connections) {
      if (matches(conn, audience)) conn.deliver(out);
    }
    if (cursor !== null) this.closeFarBehind();
    return cursor;
  }

  /**
   * Closes the readers whose socket took nothing while half the log's length
   * of events went by, while the log still holds what they missed: kept open,
   * they would soon be past resuming and could only start over. One that is
   * reading, however slowly (a long replay, say), is left to catch up.
   */
  private closeFarBehind(): void {
    const margin = Math.max(1, Math.floor(this.options.logSize / 2));
    for (const conn of [...this.behind]) {
      if (conn.takeProgress()) conn.stalledSince = this.seq;
      else if (this.seq - conn.stalledSince >= margin) conn.close(1013, 'reader too slow');
    }
  }

  /**
   * Register a connection and bring it up to date: hello first, then either
   * the replay after the cursor it presented and `resume.ok`, or `resume.resync`
   * with the head when that cursor cannot be resumed.
   */
  attach(
    who: ConnectionIdentity,
    transport: Transport,
    subscriptions: readonly string[],
    resumeFrom: string | null,
    extra: RealtimeEvent[] = [],
    format: WireFormat = this.format,
  ): Connection {
    // Room for a whole replay with the greetings after it, and for the live events meanwhile.
    const limits = { bytes: Math.max(64 * 1024, this.options.maxBacklogBytes ?? 16 * 1024 * 1024), events: 2 * Math.max(1, this.options.logSize) + 1024 };
    const onBehind = (c: Connection, behind: boolean) => {
      if (!behind) this.behind.delete(c);
      else {
        c.stalledSince = this.seq;
        this.behind.add(c);
      }
    };
    const conn = new Connection(this.nextId++, who, transport, format, limits, onBehind);
    for (const c of subscriptions) conn.subscriptions.add(c);
    this.connections.add(conn);
    conn.send(
      {
        type: 'hello',
        memberId: who.memberId,
        userId: who.userId,
        subscribedConversations: [...conn.subscriptions],
        rt: { v: 1, resume: true, workspaceId: who.workspaceId, cursor: this.head() },
      },
      null,
    );
    if (resumeFrom !== null) this.resume(conn, resumeFrom);
    for (const ev of extra) conn.send(ev, null);
    const count = (this.onlineCounts.get(who.memberId) ?? 0) + 1;
    this.onlineCounts.set(who.memberId, count);
    if (count === 1) this.onPresence?.(who.memberId, who.workspaceId, true);
    return conn;
  }

  private resume(conn: Connection, text: string): void {
    const parsed = parseCursor(text);
    const oldest = this.log.length > this.logStart ? this.log[this.logStart]!.seq : this.seq + 1;
    let reason: string | null = null;
    if (!parsed) reason = 'bad_cursor';
    else if (parsed.epoch !== BigInt(this.epoch)) reason = 'epoch';
    else if (parsed.seq > BigInt(this.seq)) reason = 'ahead';
    else if (parsed.seq < BigInt(oldest - 1)) reason = 'expired';
    if (reason !== null || !parsed) {
      conn.send({ type: 'resume.resync', reason: reason ?? 'bad_cursor', cursor: this.head() }, null);
      return;
    }
    const from = Number(parsed.seq);
    let replayed = 0;
    // The log is ordered by seq without holes, so the first event after the cursor is found by offset.
    for (let i = this.logStart + Math.max(0, from - oldest + 1); i < this.log.length; i++) {
      const entry = this.log[i]!;
      if (matches(conn, entry.audience)) {
        conn.send(entry.event, `${this.epoch}-${entry.seq}`);
        replayed += 1;
      }
    }
    conn.send({ type: 'resume.ok', replayed, cursor: this.head() }, null);
  }

  detach(conn: Connection): void {
    if (!this.connections.delete(conn)) return;
    conn.closed = true;
    this.behind.delete(conn);
    const count = (this.onlineCounts.get(conn.who.memberId) ?? 1) - 1;
    if (count <= 0) {
      this.onlineCounts.delete(conn.who.memberId);
      this.onPresence?.(conn.who.memberId, conn.who.workspaceId, false);
    } else {
      this.onlineCounts.set(conn.who.memberId, count);
    }
  }

  isOnline(memberId: string): boolean {
    return this.onlineCounts.has(memberId);
  }

  /** Members of the workspace with at least one open connection. */
  onlineMembers(workspaceId: string): string[] {
    const out = new Set<string>();
    for (const c of this.connections) if (c.who.workspaceId === workspaceId && c.who.memberId) out.add(c.who.memberId);
    return [...out];
  }

  /** Add a conversation to every open connection of the member (after the member joined it). */
  subscribeMember(memberId: string, conversationId: string): void {
    for (const c of this.connections) if (c.who.memberId === memberId) c.subscriptions.add(conversationId);
  }

  unsubscribeMember(memberId: string, conversationId: string): void {
    for (const c of this.connections) if (c.who.memberId === memberId) c.subscriptions.delete(conversationId);
  }

  /** Close every connection opened with this session (sign-out, revoked session). */
  closeSession(sessionHash: string, code = 4401): void {
    for (const c of [...this.connections]) {
      if (c.who.sessionHash === sessionHash) {
        c.close(code, 'session ended');
        this.detach(c);
      }
    }
  }

  pingAll(): void {
    const out = new Outgoing({ type: 'ping' }, null);
    for (const c of this.connections) c.deliver(out);
  }

  connectionCount(): number {
    return this.connections.size;
  }

  /** Close every connection (they reconnect and resume); the hub goes on. */
  dropAll(code: number, reason = 'server restarting'): void {
    for (const c of [...this.connections]) {
      c.close(code, reason);
      this.detach(c);
    }
  }

  /**
   * Forget the replay log, as a restart without its history would: every
   * connection that comes back with an older cursor gets `resume.resync`.
   */
  forgetHistory(): void {
    this.logStart = this.log.length;
  }

  shutdown(code = 1001): void {
    if (this.pingTimer) clearInterval(this.pingTimer);
    this.pingTimer = null;
    this.onPresence = null;
    this.dropAll(code, 'server stopping');
  }
}

function matches(conn: Connection, audience: Audience): boolean {
  if (audience.exceptMemberId && conn.who.memberId === audience.exceptMemberId) return false;
  if (audience.memberIds) return audience.memberIds.includes(conn.who.memberId);
  if (audience.conversationId) return conn.subscriptions.has(audience.conversationId);
  if (audience.workspaceId) return conn.who.workspaceId === audience.workspaceId;
  return false;
}
