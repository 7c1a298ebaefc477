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
  close(code: number, reason: string): void;
  /** Bytes queued and not yet written; used to drop a reader that stopped reading. */
  buffered(): number;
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

export class Connection {
  readonly subscriptions = new Set<string>();
  closed = false;

  constructor(
    readonly id: number,
    readonly who: ConnectionIdentity,
    private readonly transport: Transport,
    private readonly format: WireFormat,
  ) {}

  get kind(): 'ws' | 'sse' {
    return this.transport.kind;
  }

  send(ev: RealtimeEvent, cursor: string | null): void {
    this.deliver(new Outgoing(ev, cursor));
  }

  /** Sends an event in this connection's wire form, made once for all the connections that take it. */
  deliver(out: Outgoing): void {
    if (this.closed) return;
    if (this.transport.buffered() > MAX_BUFFERED) {
      this.close(1013, 'reader too slow');
      return;
    }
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
    this.transport.close(code, reason);
  }
}

const MAX_BUFFERED = 16 * 1024 * 1024;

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
    return cursor;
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
    const conn = new Connection(this.nextId++, who, transport, format);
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
