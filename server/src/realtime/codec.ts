import type { Message } from '@tidewren/protocol/src/api.js';
import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';

/**
 * Encoder of the binary realtime frames: protocol-buffer wire format, an
 * envelope whose field 1 is the resume cursor and whose body field number names
 * the event kind. Only varints (wire type 0) and length-delimited fields (wire
 * type 2) are written; a field holding its default is left out, which is the
 * only way to say null for the fields whose default is null.
 */

class Writer {
  // Bytes go straight into one growing buffer: a frame is written once per event and
  // fanned out to every connection, and a message's frame is some 400 bytes.
  private buf = new Uint8Array(256);
  private len = 0;

  private room(n: number): void {
    if (this.len + n <= this.buf.length) return;
    const grown = new Uint8Array(Math.max(this.buf.length * 2, this.len + n));
    grown.set(this.buf.subarray(0, this.len));
    this.buf = grown;
  }

  varint(value: number | bigint): void {
    if (typeof value === 'number' && value >= 0 && Number.isSafeInteger(value)) {
      this.room(8);
      let v = value;
      while (v >= 0x80) {
        this.buf[this.len++] = (v % 0x80) | 0x80;
        v = Math.floor(v / 0x80);
      }
      this.buf[this.len++] = v;
      return;
    }
    // Negative and larger values: their 64-bit two's complement, as before.
    let v = BigInt.asUintN(64, BigInt(value));
    this.room(10);
    while (v >= 0x80n) {
      this.buf[this.len++] = Number((v & 0x7fn) | 0x80n);
      v >>= 7n;
    }
    this.buf[this.len++] = Number(v);
  }

  tag(field: number, wire: 0 | 2): void {
    this.varint((field << 3) | wire);
  }

  uint(field: number, value: number | bigint): void {
    this.tag(field, 0);
    this.varint(value);
  }

  bytes(field: number, data: Uint8Array): void {
    this.tag(field, 2);
    this.varint(data.length);
    this.room(data.length);
    this.buf.set(data, this.len);
    this.len += data.length;
  }

  str(field: number, value: string): void {
    // A text of under 43 UTF-16 units takes at most 126 bytes, so its length is one
    // byte and the text is encoded in place behind it.
    if (value.length < 43) {
      this.tag(field, 2);
      this.room(1 + value.length * 3);
      const { written } = encoder.encodeInto(value, this.buf.subarray(this.len + 1));
      this.buf[this.len] = written;
      this.len += 1 + written;
      return;
    }
    this.bytes(field, encoder.encode(value));
  }

  /** A text field left out when the value is null or undefined. */
  optStr(field: number, value: string | null | undefined): void {
    if (value !== null && value !== undefined) this.str(field, value);
  }

  /** A text field left out when empty (its default is ""). */
  nonEmpty(field: number, value: string | null | undefined): void {
    if (value) this.str(field, value);
  }

  finish(): Uint8Array {
    return this.buf.slice(0, this.len);
  }
}

const encoder = new TextEncoder();

const PRESENCE: Record<string, number> = { online: 1, away: 2, busy: 3, working: 4, idle: 5, offline: 6 };

/** Envelope field number of each fixed kind; everything else uses the generic body 99. */
export const BODY_FIELDS: Readonly<Record<string, number>> = {
  hello: 10,
  'resume.ok': 11,
  'resume.resync': 12,
  ping: 13,
  'message.new': 20,
  'message.edited': 21,
  'message.deleted': 22,
  'reaction.toggled': 23,
  typing: 24,
  'presence.update': 25,
  'conversation.read': 26,
  'agent.run.started': 27,
  'agent.run.finished': 28,
};

export const GENERIC_FIELD = 99;

const ms = (text: string | null | undefined): number | null => {
  if (text == null) return null;
  const v = Date.parse(text);
  return Number.isFinite(v) ? v : null;
};

function encodeMessage(m: Message): Uint8Array {
  const w = new Writer();
  w.nonEmpty(1, m.id);
  w.nonEmpty(2, m.conversationId);
  w.nonEmpty(3, m.memberId);
  w.optStr(4, m.parentId);
  w.nonEmpty(5, m.bodyMd);
  w.str(6, JSON.stringify(m.attachmentsJson ?? []));
  for (const id of m.mentions ?? []) w.str(7, id);
  const ts = ms(m.ts);
  if (ts) w.uint(8, ts);
  w.str(9, JSON.stringify(m.reactions ?? []));
  w.uint(10, m.replyCount ?? 0);
  if (typeof m.seq === 'number') w.uint(11, m.seq);
  return w.finish();
}

type Ev = Record<string, unknown> & { type: string };
const s = (v: unknown): string | null => (typeof v === 'string' ? v : null);

function encodeBody(ev: Ev): Uint8Array | null {
  const w = new Writer();
  switch (ev.type) {
    case 'hello': {
      w.nonEmpty(1, s(ev.memberId));
      w.nonEmpty(2, s(ev.userId));
      for (const c of (ev.subscribedConversations as string[] | undefined) ?? []) w.str(3, c);
      const rt = ev.rt as { v: number; resume: boolean; workspaceId: string; cursor: string | null } | undefined;
      if (rt) {
        const r = new Writer();
        if (rt.v) r.uint(1, rt.v);
        if (rt.resume) r.uint(2, 1);
        r.nonEmpty(3, rt.workspaceId);
        r.optStr(4, rt.cursor);
        w.bytes(4, r.finish());
      }
      break;
    }
    case 'resume.ok':
      if (ev.replayed) w.uint(1, ev.replayed as number);
      w.nonEmpty(2, s(ev.cursor));
      break;
    case 'resume.resync':
      w.nonEmpty(1, s(ev.reason));
      w.optStr(2, s(ev.cursor));
      break;
    case 'ping':
      break;
    case 'message.new':
      w.nonEmpty(1, s(ev.conversationId));
      w.bytes(2, encodeMessage(ev.message as Message));
      break;
    case 'message.edited': {
      w.nonEmpty(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.messageId));
      w.nonEmpty(3, s(ev.bodyMd));
      const t = ms(s(ev.editedAt));
      if (t) w.uint(4, t);
      break;
    }
    case 'message.deleted':
      w.nonEmpty(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.messageId));
      break;
    case 'reaction.toggled':
      w.nonEmpty(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.messageId));
      w.nonEmpty(3, s(ev.memberId));
      w.nonEmpty(4, s(ev.emoji));
      if (ev.added) w.uint(5, 1);
      break;
    case 'typing':
      w.nonEmpty(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.memberId));
      break;
    case 'presence.update': {
      w.nonEmpty(1, s(ev.memberId));
      const code = PRESENCE[String(ev.status)];
      if (code) w.uint(2, code);
      break;
    }
    case 'conversation.read': {
      w.nonEmpty(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.memberId));
      const t = ms(s(ev.lastReadAt));
      if (t !== null) w.uint(3, t);
      if (ev.unread) w.uint(4, 1);
      break;
    }
    case 'agent.run.started':
      w.optStr(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.agentId));
      w.optStr(3, s(ev.agentName));
      w.optStr(4, s(ev.agentHandle));
      w.nonEmpty(5, s(ev.runId));
      w.nonEmpty(6, s(ev.trigger));
      break;
    case 'agent.run.finished':
      // The binary body has no room for `errors`; a finished run that carries
      // errors goes out as JSON (see `hasFixedBody`).
      w.optStr(1, s(ev.conversationId));
      w.nonEmpty(2, s(ev.agentId));
      w.nonEmpty(3, s(ev.runId));
      w.nonEmpty(4, s(ev.status));
      break;
    default:
      return null;
  }
  return w.finish();
}

/** Whether the event can travel in its fixed binary body without losing members. */
export function hasFixedBody(ev: RealtimeEvent): boolean {
  if (!(ev.type in BODY_FIELDS)) return false;
  if (ev.type === 'agent.run.finished') {
    const errors = (ev as { errors?: unknown[] }).errors;
    return !errors || errors.length === 0;
  }
  return true;
}

/**
 * One binary frame. `generic` forces body 99 (the whole event as JSON text);
 * kinds without a fixed body always use it.
 */
export function encodeFrame(ev: RealtimeEvent, cursor: string | null, generic = false): Uint8Array {
  const w = new Writer();
  if (cursor) w.str(1, cursor);
  const event = ev as unknown as Ev;
  const body = generic || !hasFixedBody(ev) ? null : encodeBody(event);
  if (body) {
    w.bytes(BODY_FIELDS[event.type]!, body);
  } else {
    const g = new Writer();
    g.str(1, event.type);
    // The envelope's cursor is the event's cursor; the JSON carries none of its own.
    const { _c: _ignored, ...plain } = event;
    g.str(2, JSON.stringify(plain));
    w.bytes(GENERIC_FIELD, g.finish());
  }
  return w.finish();
}

/** The JSON text form, with `_c` when the event carries a cursor. */
export function encodeJson(ev: RealtimeEvent, cursor: string | null): string {
  return JSON.stringify(cursor ? { ...ev, _c: cursor } : ev);
}
