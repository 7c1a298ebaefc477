// Decoder of the server's binary realtime frames (protocol-buffer wire format).
// Written by hand rather than with a general protobuf library: the page needs
// its own error kinds and messages, bounded views instead of copies, and JSON
// members shaped exactly like the JSON form of each event.
import type { BusEvent } from './bus-event';

export type CodecErrorKind = 'malformed' | 'bad_json' | 'empty';

export class CodecError extends Error {
  override readonly name = 'CodecError';
  constructor(
    readonly kind: CodecErrorKind,
    message: string,
  ) {
    super(message);
  }
}

const malformed = (message: string) => new CodecError('malformed', message);

const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

/** A reader over bytes[pos, end) of one message; sub-messages are bounded views of the same buffer. */
export class WireReader {
  pos: number;

  constructor(
    readonly bytes: Uint8Array,
    readonly end: number = bytes.length,
    start = 0,
  ) {
    this.pos = start;
  }

  /** An unsigned varint of at most 10 bytes; 8 to 10 bytes are read as a signed 64-bit value. */
  varint(): number {
    const { bytes, end } = this;
    let value = 0;
    let scale = 1;
    for (let i = 0; i < 7; i++) {
      if (this.pos >= end) throw malformed('truncated varint');
      const b = bytes[this.pos++]!;
      value += (b & 0x7f) * scale;
      if (b < 0x80) return value;
      scale *= 128;
    }
    // Bytes 8 to 10: assemble all 64 bits exactly, then read them as signed.
    let big = BigInt(value);
    let shift = 49n;
    for (let i = 7; i < 10; i++) {
      if (this.pos >= end) throw malformed('truncated varint');
      const b = bytes[this.pos++]!;
      if (i === 9 && b > 1) throw malformed('varint overflow');
      big |= BigInt(b & 0x7f) << shift;
      if (b < 0x80) return Number(BigInt.asIntN(64, big));
      shift += 7n;
    }
    throw malformed('varint overflow');
  }

  /** A length that fits in what is left of the current message. */
  len(): number {
    const n = this.varint();
    if (n < 0 || n > this.end - this.pos) throw malformed('length out of range');
    return n;
  }

  str(): string {
    const n = this.len();
    const start = this.pos;
    this.pos += n;
    // Short ASCII texts (ids, cursors, types) are most texts of a frame:
    // building them directly is much cheaper than a call into the decoder.
    if (n <= 32) {
      let out = '';
      let i = start;
      for (; i < start + n; i++) {
        const b = this.bytes[i]!;
        if (b >= 0x80) break;
        out += String.fromCharCode(b);
      }
      if (i === start + n) return out;
    }
    const view = this.bytes.subarray(start, start + n);
    try {
      return utf8.decode(view);
    } catch {
      throw malformed('invalid UTF-8');
    }
  }

  sub(): WireReader {
    const n = this.len();
    const reader = new WireReader(this.bytes, this.pos + n, this.pos);
    this.pos += n;
    return reader;
  }

  skip(wireType: number): void {
    switch (wireType) {
      case 0:
        this.varint();
        return;
      case 1:
        if (this.end - this.pos < 8) throw malformed('truncated fixed64');
        this.pos += 8;
        return;
      case 2: {
        const n = this.len();
        this.pos += n;
        return;
      }
      case 5:
        if (this.end - this.pos < 4) throw malformed('truncated fixed32');
        this.pos += 4;
        return;
      default:
        throw malformed(`unsupported wire type ${wireType}`);
    }
  }

  fields(cb: (field: number, wireType: number) => void): void {
    while (this.pos < this.end) {
      const tag = this.varint();
      if (tag <= 0) throw malformed('bad tag');
      cb(Math.floor(tag / 8), tag % 8);
    }
  }
}

type FieldKind = 'varint' | 'text' | 'texts' | Schema;
interface Schema {
  [field: number]: FieldKind;
}
type Decoded = Record<number, unknown>;

function decodeMessage(reader: WireReader, schema: Schema): Decoded {
  const out: Decoded = {};
  reader.fields((field, wireType) => {
    const kind = schema[field];
    if (kind === undefined) {
      reader.skip(wireType);
      return;
    }
    const expected = kind === 'varint' ? 0 : 2;
    if (wireType !== expected) throw malformed(`field ${field} has wire type ${wireType}`);
    if (kind === 'varint') out[field] = reader.varint();
    else if (kind === 'text') out[field] = reader.str();
    else if (kind === 'texts') ((out[field] ??= []) as string[]).push(reader.str());
    else out[field] = decodeMessage(reader.sub(), kind);
  });
  return out;
}

export const PRESENCE_STATUSES = ['online', 'away', 'busy', 'working', 'idle', 'offline'] as const;

/** Milliseconds since the epoch as an ISO UTC text with milliseconds, or null. */
export function toIsoTime(ms: number): string | null {
  if (!Number.isInteger(ms)) return null;
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return null;
  const year = date.getUTCFullYear();
  if (year < 0 || year > 9999) return null;
  return date.toISOString();
}

/** A JSON list member: "" is an empty list, anything else must parse (the result is not checked to be a list). */
export function parseJsonList(text: string): unknown {
  if (text === '') return [];
  try {
    return JSON.parse(text);
  } catch {
    throw new CodecError('bad_json', 'a JSON list field does not parse');
  }
}

const text = (v: unknown, fallback: string | null = ''): string | null => (typeof v === 'string' ? v : fallback);
const num = (v: unknown): number => (typeof v === 'number' ? v : 0);
const flag = (v: unknown): boolean => typeof v === 'number' && v !== 0;
const time = (v: unknown): string | null => toIsoTime(typeof v === 'number' ? v : 0);

const RT: Schema = { 1: 'varint', 2: 'varint', 3: 'text', 4: 'text' };
const MESSAGE: Schema = {
  1: 'text',
  2: 'text',
  3: 'text',
  4: 'text',
  5: 'text',
  6: 'text',
  7: 'texts',
  8: 'varint',
  9: 'text',
  10: 'varint',
  11: 'varint',
};

interface BodyKind {
  schema: Schema;
  build: (f: Decoded) => BusEvent;
}

function messageOf(m: Decoded): Record<string, unknown> {
  const out: Record<string, unknown> = {
    id: text(m[1]),
    conversationId: text(m[2]),
    memberId: text(m[3]),
    parentId: text(m[4], null),
    bodyMd: text(m[5]),
    attachmentsJson: parseJsonList(text(m[6]) as string),
    mentions: (m[7] as string[] | undefined) ?? [],
    ts: time(m[8]),
    reactions: parseJsonList(text(m[9]) as string),
    replyCount: num(m[10]),
  };
  if (m[11] !== undefined) out.seq = m[11];
  return out;
}

const BODIES: Record<number, BodyKind> = {
  10: {
    schema: { 1: 'text', 2: 'text', 3: 'texts', 4: RT },
    build: (f) => {
      const event: BusEvent = {
        type: 'hello',
        memberId: text(f[1]),
        userId: text(f[2]),
        subscribedConversations: (f[3] as string[] | undefined) ?? [],
      };
      const rt = f[4] as Decoded | undefined;
      if (rt) event.rt = { v: num(rt[1]), resume: flag(rt[2]), workspaceId: text(rt[3]), cursor: text(rt[4], null) };
      return event;
    },
  },
  11: {
    schema: { 1: 'varint', 2: 'text' },
    build: (f) => ({ type: 'resume.ok', replayed: num(f[1]), cursor: text(f[2]) }),
  },
  12: {
    schema: { 1: 'text', 2: 'text' },
    build: (f) => ({ type: 'resume.resync', reason: text(f[1]), cursor: text(f[2], null) }),
  },
  13: { schema: {}, build: () => ({ type: 'ping' }) },
  20: {
    schema: { 1: 'text', 2: MESSAGE },
    build: (f) => ({ type: 'message.new', conversationId: text(f[1]), message: messageOf((f[2] as Decoded) ?? {}) }),
  },
  21: {
    schema: { 1: 'text', 2: 'text', 3: 'text', 4: 'varint' },
    build: (f) => ({
      type: 'message.edited',
      conversationId: text(f[1]),
      messageId: text(f[2]),
      bodyMd: text(f[3]),
      editedAt: time(f[4]),
    }),
  },
  22: {
    schema: { 1: 'text', 2: 'text' },
    build: (f) => ({ type: 'message.deleted', conversationId: text(f[1]), messageId: text(f[2]) }),
  },
  23: {
    schema: { 1: 'text', 2: 'text', 3: 'text', 4: 'text', 5: 'varint' },
    build: (f) => ({
      type: 'reaction.toggled',
      conversationId: text(f[1]),
      messageId: text(f[2]),
      memberId: text(f[3]),
      emoji: text(f[4]),
      added: flag(f[5]),
    }),
  },
  24: {
    schema: { 1: 'text', 2: 'text' },
    build: (f) => ({ type: 'typing', conversationId: text(f[1]), memberId: text(f[2]) }),
  },
  25: {
    schema: { 1: 'text', 2: 'varint' },
    build: (f) => {
      const s = f[2];
      const status = typeof s === 'number' && s >= 1 && s <= 6 ? PRESENCE_STATUSES[s - 1]! : null;
      return { type: 'presence.update', memberId: text(f[1]), status };
    },
  },
  26: {
    schema: { 1: 'text', 2: 'text', 3: 'varint', 4: 'varint' },
    build: (f) => ({
      type: 'conversation.read',
      conversationId: text(f[1]),
      memberId: text(f[2]),
      lastReadAt: f[3] === undefined ? null : time(f[3]),
      unread: flag(f[4]),
    }),
  },
  27: {
    schema: { 1: 'text', 2: 'text', 3: 'text', 4: 'text', 5: 'text', 6: 'text' },
    build: (f) => ({
      type: 'agent.run.started',
      conversationId: text(f[1], null),
      agentId: text(f[2]),
      agentName: text(f[3], null),
      agentHandle: text(f[4], null),
      runId: text(f[5]),
      trigger: text(f[6]),
    }),
  },
  28: {
    schema: { 1: 'text', 2: 'text', 3: 'text', 4: 'text' },
    build: (f) => ({
      type: 'agent.run.finished',
      conversationId: text(f[1], null),
      agentId: text(f[2]),
      runId: text(f[3]),
      status: text(f[4]),
    }),
  },
  99: {
    schema: { 1: 'text', 2: 'text' },
    build: (f) => {
      let value: unknown;
      try {
        value = JSON.parse(text(f[2]) as string);
      } catch {
        throw new CodecError('bad_json', 'generic event carries invalid JSON');
      }
      if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw new CodecError('bad_json', 'generic event is not an object');
      }
      return value as BusEvent;
    },
  },
};

/** The event of one body, or undefined for a field number that is no body. */
export function decodeBody(fieldNo: number, reader: WireReader): BusEvent | undefined {
  const kind = BODIES[fieldNo];
  if (!kind) return undefined;
  return kind.build(decodeMessage(reader, kind.schema));
}

/** One binary frame to its event; throws CodecError. */
export function decodeFrame(bytes: Uint8Array): BusEvent {
  const reader = new WireReader(bytes);
  let cursor = '';
  let event: BusEvent | undefined;
  reader.fields((field, wireType) => {
    if (field === 1) {
      if (wireType !== 2) throw malformed(`field 1 has wire type ${wireType}`);
      cursor = reader.str();
      return;
    }
    if (!BODIES[field]) {
      reader.skip(wireType);
      return;
    }
    if (wireType !== 2) throw malformed(`field ${field} has wire type ${wireType}`);
    event = decodeBody(field, reader.sub());
  });
  if (!event) throw new CodecError('empty', 'frame has no known body');
  if (cursor !== '') event._c = cursor;
  return event;
}
