// Decoder of the server's binary realtime frames (protocol-buffer wire format).
// Written by hand rather than with a general protobuf library: the page needs
// its own error kinds and messages, bounded views instead of copies, and JSON
// members shaped exactly like the JSON form of each event.
//
// Every body is decoded straight from the bytes by a function of its own that
// keeps its fields in locals and builds the event in one object literal: no
// reader object, record or callback per field, and no copy of the bytes but
// the texts themselves. A live conversation sends many frames a second, and
// this has to stay at least as cheap as JSON.parse of the same events.
//
// Texts cost the most. Those that name something (a conversation, a member,
// an emoji) are looked up by their bytes and the same text is handed out
// again; short ASCII texts are built by hand; the rest go through one
// TextDecoder call each, which both engines make cheaper than any loop here.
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

// The bytes being decoded and the position in them. One frame is decoded at a
// time and nothing decoded calls back into the decoder, so the state can be
// shared by the functions below instead of living in an object per message.
const EMPTY = new Uint8Array(0);
let B: Uint8Array = EMPTY;
let P = 0;

function varintAt(end: number): number {
  if (P < end) {
    const b = B[P]!;
    if (b < 0x80) {
      P++;
      return b;
    }
    // Two bytes, the length of most bodies and messages, without the general loop.
    if (P + 1 < end) {
      const c = B[P + 1]!;
      if (c < 0x80) {
        P += 2;
        return (b & 0x7f) | (c << 7);
      }
    }
  }
  return longVarint(end);
}

/** An unsigned varint of at most 10 bytes; 8 to 10 bytes are read as a signed 64-bit value. */
function longVarint(end: number): number {
  let value = 0;
  let scale = 1;
  for (let i = 0; i < 7; i++) {
    if (P >= end) throw malformed('truncated varint');
    const b = B[P++]!;
    value += (b & 0x7f) * scale;
    if (b < 0x80) return value;
    scale *= 128;
  }
  // Bytes 8 to 10: assemble all 64 bits exactly, then read them as signed.
  let big = BigInt(value);
  let shift = 49n;
  for (let i = 7; i < 10; i++) {
    if (P >= end) throw malformed('truncated varint');
    const b = B[P++]!;
    if (i === 9 && b > 1) throw malformed('varint overflow');
    big |= BigInt(b & 0x7f) << shift;
    if (b < 0x80) return Number(BigInt.asIntN(64, big));
    shift += 7n;
  }
  throw malformed('varint overflow');
}

function lenAt(end: number): number {
  const n = varintAt(end);
  if (n < 0 || n > end - P) throw malformed('length out of range');
  return n;
}

function tagAt(end: number): number {
  const tag = varintAt(end);
  if (tag <= 0) throw malformed('bad tag');
  return tag;
}

function strAt(end: number): string {
  const n = lenAt(end);
  const start = P;
  P = start + n;
  return n === 0 ? '' : textOf(start, n);
}

// Texts up to this many bytes are built by hand when they are ASCII (ids,
// cursors, short messages): below it a call into TextDecoder, with the view it
// needs, costs more than the loop.
const SHORT_TEXT = 64;

// String.fromCharCode is given an array of exactly the text's length, one kept
// per length: reusing one array and changing its length between texts makes
// JavaScriptCore take its slow path for every store past the old end.
const UNITS_BY_LENGTH: number[][] = Array.from({ length: SHORT_TEXT + 1 }, (_, n) => new Array<number>(n).fill(0));

function textOf(start: number, n: number): string {
  const b = B;
  if (n <= SHORT_TEXT) {
    const units = UNITS_BY_LENGTH[n]!;
    let high = 0;
    for (let k = 0; k < n; k++) {
      const c = b[start + k]!;
      high |= c;
      units[k] = c;
    }
    if (high < 0x80) return String.fromCharCode.apply(null, units);
  }
  if (n <= KEPT_TEXT) return keptText(b, start, n);
  return decodedText(b.subarray(start, start + n));
}

// Texts up to this many bytes are copied into a buffer kept for their length
// and TextDecoder is given the whole buffer. Given a view instead, the browser
// makes an object of its own for that view in every call, about a tenth of
// the call's cost in Chromium and in JavaScriptCore. Each buffer is made when a
// text of its length first comes: at most 128 KiB once every length has.
const KEPT_TEXT = 512;
const keptBuffers: ArrayBuffer[] = Array.from({ length: KEPT_TEXT + 1 }, () => EMPTY.buffer as ArrayBuffer);
const keptViews: Uint8Array[] = Array.from({ length: KEPT_TEXT + 1 }, () => EMPTY);

function keptText(b: Uint8Array, start: number, n: number): string {
  let view = keptViews[n]!;
  if (view.length !== n) {
    keptBuffers[n] = new ArrayBuffer(n);
    view = keptViews[n] = new Uint8Array(keptBuffers[n]!);
  }
  view.set(b.subarray(start, start + n));
  return decodedText(keptBuffers[n]!);
}

/** Strict UTF-8 through the platform's decoder. */
function decodedText(bytes: Uint8Array | ArrayBuffer): string {
  try {
    return utf8.decode(bytes);
  } catch {
    throw malformed('invalid UTF-8');
  }
}

// Texts that name something come again and again: a busy channel's frames
// carry the same conversation and the same few dozen members. They are kept by
// their bytes, and the same bytes give back the same text without decoding it
// again (which also lets the events share their texts). Direct-mapped by a
// hash of a few of the bytes; a hit compares them all; a newcomer takes the
// place of the text it collides with.
const NAME_MAX = 48;
const NAME_SLOTS = 1024;
const nameTexts: string[] = new Array<string>(NAME_SLOTS).fill('');
const nameLengths = new Uint8Array(NAME_SLOTS);
const nameBytes = new Uint8Array(NAME_SLOTS * NAME_MAX);

/** A text field that names something: looked up by its bytes first. */
function nameAt(end: number): string {
  const n = lenAt(end);
  const start = P;
  const stop = start + n;
  P = stop;
  if (n === 0) return '';
  if (n > NAME_MAX) return textOf(start, n);
  const b = B;
  let h = Math.imul(n ^ b[start]!, 0x01000193);
  h = Math.imul(h ^ b[stop - 1]!, 0x01000193);
  h = Math.imul(h ^ b[start + (n >> 1)]!, 0x01000193);
  if (n > 3) {
    h = Math.imul(h ^ b[start + 1]!, 0x01000193);
    h = Math.imul(h ^ b[start + 2]!, 0x01000193);
    h = Math.imul(h ^ b[stop - 2]!, 0x01000193);
  }
  const slot = (h ^ (h >>> 16)) & (NAME_SLOTS - 1);
  if (nameLengths[slot] === n) {
    // Four bytes a step, their differences or-ed together: with a branch per
    // byte, this compare took an eighth to a fifth of the decoding in
    // JavaScriptCore.
    const kept = nameBytes;
    const at = slot * NAME_MAX;
    let diff = 0;
    let k = 0;
    for (; k + 4 <= n; k += 4) {
      diff |=
        (kept[at + k]! ^ b[start + k]!) |
        (kept[at + k + 1]! ^ b[start + k + 1]!) |
        (kept[at + k + 2]! ^ b[start + k + 2]!) |
        (kept[at + k + 3]! ^ b[start + k + 3]!);
    }
    for (; k < n; k++) diff |= kept[at + k]! ^ b[start + k]!;
    if (diff === 0) return nameTexts[slot]!;
  }
  // Decoded before it is stored: invalid UTF-8 throws and leaves the slot as it was.
  const text = textOf(start, n);
  nameTexts[slot] = text;
  nameLengths[slot] = n;
  nameBytes.set(b.subarray(start, stop), slot * NAME_MAX);
  return text;
}

// A JSON list member's text, with the common "[]" seen on the bytes: null
// stands for "[]" (see listOf).
function listTextAt(end: number): string | null {
  const n = lenAt(end);
  const start = P;
  P = start + n;
  if (n === 0) return '';
  if (n === 2 && B[start] === 0x5b && B[start + 1] === 0x5d) return null;
  return textOf(start, n);
}

const listOf = (text: string | null): unknown => (text === null ? [] : parseJsonList(text));

function skipAt(wireType: number, end: number): void {
  switch (wireType) {
    case 0:
      varintAt(end);
      return;
    case 1:
      if (end - P < 8) throw malformed('truncated fixed64');
      P += 8;
      return;
    case 2: {
      // Not `P += lenAt(end)`: that would add to P as it was before the length was read.
      const n = lenAt(end);
      P += n;
      return;
    }
    case 5:
      if (end - P < 4) throw malformed('truncated fixed32');
      P += 4;
      return;
    default:
      throw malformed(`unsupported wire type ${wireType}`);
  }
}

/**
 * A field that no case of the body took: a known field (bit `field` of
 * `known`) sent with the wrong wire type fails, any other is skipped.
 */
function otherField(tag: number, known: number, end: number): void {
  const field = Math.floor(tag / 8);
  const wireType = tag % 8;
  if (field < 31 && (known >>> field) & 1) throw malformed(`field ${field} has wire type ${wireType}`);
  skipAt(wireType, end);
}

/** The end of a length-delimited sub-message that starts at P. */
function subEnd(end: number): number {
  const n = lenAt(end);
  return P + n;
}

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

  private run<T>(read: (end: number) => T): T {
    B = this.bytes;
    P = this.pos;
    try {
      return read(this.end);
    } finally {
      this.pos = P;
    }
  }

  /** An unsigned varint of at most 10 bytes; 8 to 10 bytes are read as a signed 64-bit value. */
  varint(): number {
    return this.run(varintAt);
  }

  /** A length that fits in what is left of the current message. */
  len(): number {
    return this.run(lenAt);
  }

  str(): string {
    return this.run(strAt);
  }

  sub(): WireReader {
    const n = this.len();
    const reader = new WireReader(this.bytes, this.pos + n, this.pos);
    this.pos += n;
    return reader;
  }

  skip(wireType: number): void {
    this.run((end) => skipAt(wireType, end));
  }

  fields(cb: (field: number, wireType: number) => void): void {
    while (this.pos < this.end) {
      const tag = this.run(tagAt);
      cb(Math.floor(tag / 8), tag % 8);
    }
  }
}

export const PRESENCE_STATUSES = ['online', 'away', 'busy', 'working', 'idle', 'offline'] as const;

// The first and the last millisecond of the years 0 to 9999.
const FIRST_MS = -62167219200000;
const LAST_MS = 253402300799999;

const digits = (n: number, width: number) => Array.from({ length: n }, (_, i) => String(i).padStart(width, '0'));
const TWO_DIGITS = digits(60, 2);
const THREE_DIGITS = digits(1000, 3);
// The text up to the minute ("2026-12-16T09:41:") of the minute last formatted: the events of a burst
// share it, and formatting the whole text through a Date costs more than the rest of a message's decoding.
let isoMinute = NaN;
let isoMinuteText = '';

/** Milliseconds since the epoch as an ISO UTC text with milliseconds, or null. */
export function toIsoTime(ms: number): string | null {
  if (!Number.isInteger(ms) || ms < FIRST_MS || ms > LAST_MS) return null;
  const minute = Math.floor(ms / 60_000);
  if (minute !== isoMinute) {
    isoMinute = minute;
    isoMinuteText = new Date(minute * 60_000).toISOString().slice(0, 17);
  }
  const rest = ms - minute * 60_000;
  const seconds = Math.floor(rest / 1000);
  return `${isoMinuteText}${TWO_DIGITS[seconds]}.${THREE_DIGITS[rest - seconds * 1000]}Z`;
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

// Each body matches tags, field number * 8 + wire type (0 varint, 2 length-delimited), and gives the
// others to otherField with the bit set of its known field numbers.
const bits = (...fields: number[]) => fields.reduce((m, f) => m | (1 << f), 0);

function decodeHello(end: number): BusEvent {
  let memberId = '';
  let userId = '';
  let subscribed: string[] | undefined;
  let rt: { v: number; resume: boolean; workspaceId: string; cursor: string | null } | undefined;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        memberId = nameAt(end);
        break;
      case 18:
        userId = nameAt(end);
        break;
      case 26:
        (subscribed ??= []).push(nameAt(end));
        break;
      case 34:
        rt = decodeRt(subEnd(end));
        break;
      default:
        otherField(tag, HELLO_FIELDS, end);
    }
  }
  const event: BusEvent = { type: 'hello', memberId, userId, subscribedConversations: subscribed ?? [] };
  if (rt) event.rt = rt;
  return event;
}
const HELLO_FIELDS = bits(1, 2, 3, 4);

function decodeRt(end: number) {
  let v = 0;
  let resume = false;
  let workspaceId = '';
  let cursor: string | null = null;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 8:
        v = varintAt(end);
        break;
      case 16:
        resume = varintAt(end) !== 0;
        break;
      case 26:
        workspaceId = nameAt(end);
        break;
      case 34:
        cursor = strAt(end);
        break;
      default:
        otherField(tag, RT_FIELDS, end);
    }
  }
  return { v, resume, workspaceId, cursor };
}
const RT_FIELDS = bits(1, 2, 3, 4);

function decodeResumeOk(end: number): BusEvent {
  let replayed = 0;
  let cursor = '';
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 8) replayed = varintAt(end);
    else if (tag === 18) cursor = strAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  return { type: 'resume.ok', replayed, cursor };
}
const TWO_FIELDS = bits(1, 2);

function decodeResumeResync(end: number): BusEvent {
  let reason = '';
  let cursor: string | null = null;
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) reason = nameAt(end);
    else if (tag === 18) cursor = strAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  return { type: 'resume.resync', reason, cursor };
}

function decodePing(end: number): BusEvent {
  while (P < end) otherField(tagAt(end), 0, end);
  return { type: 'ping' };
}

function decodeMessageNew(end: number): BusEvent {
  let conversationId = '';
  let message: Record<string, unknown> | undefined;
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) conversationId = nameAt(end);
    else if (tag === 18) message = decodeMessage(subEnd(end));
    else otherField(tag, TWO_FIELDS, end);
  }
  return { type: 'message.new', conversationId, message: message ?? decodeMessage(P) };
}

function decodeMessage(end: number): Record<string, unknown> {
  let id = '';
  let conversationId = '';
  let memberId = '';
  let parentId: string | null = null;
  let bodyMd = '';
  let attachments: string | null = '';
  let mentions: string[] | undefined;
  let ts = 0;
  let reactions: string | null = '';
  let replyCount = 0;
  let seq: number | undefined;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        id = strAt(end);
        break;
      case 18:
        conversationId = nameAt(end);
        break;
      case 26:
        memberId = nameAt(end);
        break;
      case 34:
        parentId = strAt(end);
        break;
      case 42:
        bodyMd = strAt(end);
        break;
      case 50:
        attachments = listTextAt(end);
        break;
      case 58:
        (mentions ??= []).push(nameAt(end));
        break;
      case 64:
        ts = varintAt(end);
        break;
      case 74:
        reactions = listTextAt(end);
        break;
      case 80:
        replyCount = varintAt(end);
        break;
      case 88:
        seq = varintAt(end);
        break;
      default:
        otherField(tag, MESSAGE_FIELDS, end);
    }
  }
  const attachmentsJson = listOf(attachments);
  const reactionList = listOf(reactions);
  if (seq === undefined) {
    return {
      id,
      conversationId,
      memberId,
      parentId,
      bodyMd,
      attachmentsJson,
      mentions: mentions ?? [],
      ts: toIsoTime(ts),
      reactions: reactionList,
      replyCount,
    };
  }
  return {
    id,
    conversationId,
    memberId,
    parentId,
    bodyMd,
    attachmentsJson,
    mentions: mentions ?? [],
    ts: toIsoTime(ts),
    reactions: reactionList,
    replyCount,
    seq,
  };
}
const MESSAGE_FIELDS = bits(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);

function decodeMessageEdited(end: number): BusEvent {
  let conversationId = '';
  let messageId = '';
  let bodyMd = '';
  let editedAt = 0;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        conversationId = nameAt(end);
        break;
      case 18:
        messageId = strAt(end);
        break;
      case 26:
        bodyMd = strAt(end);
        break;
      case 32:
        editedAt = varintAt(end);
        break;
      default:
        otherField(tag, EDITED_FIELDS, end);
    }
  }
  return { type: 'message.edited', conversationId, messageId, bodyMd, editedAt: toIsoTime(editedAt) };
}
const EDITED_FIELDS = bits(1, 2, 3, 4);

function decodeMessageDeleted(end: number): BusEvent {
  let conversationId = '';
  let messageId = '';
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) conversationId = nameAt(end);
    else if (tag === 18) messageId = strAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  return { type: 'message.deleted', conversationId, messageId };
}

function decodeReactionToggled(end: number): BusEvent {
  let conversationId = '';
  let messageId = '';
  let memberId = '';
  let emoji = '';
  let added = false;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        conversationId = nameAt(end);
        break;
      case 18:
        messageId = strAt(end);
        break;
      case 26:
        memberId = nameAt(end);
        break;
      case 34:
        emoji = nameAt(end);
        break;
      case 40:
        added = varintAt(end) !== 0;
        break;
      default:
        otherField(tag, REACTION_FIELDS, end);
    }
  }
  return { type: 'reaction.toggled', conversationId, messageId, memberId, emoji, added };
}
const REACTION_FIELDS = bits(1, 2, 3, 4, 5);

function decodeTyping(end: number): BusEvent {
  let conversationId = '';
  let memberId = '';
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) conversationId = nameAt(end);
    else if (tag === 18) memberId = nameAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  return { type: 'typing', conversationId, memberId };
}

function decodePresence(end: number): BusEvent {
  let memberId = '';
  let status = 0;
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) memberId = nameAt(end);
    else if (tag === 16) status = varintAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  return {
    type: 'presence.update',
    memberId,
    status: status >= 1 && status <= 6 ? PRESENCE_STATUSES[status - 1]! : null,
  };
}

function decodeConversationRead(end: number): BusEvent {
  let conversationId = '';
  let memberId = '';
  let lastReadAt: number | undefined;
  let unread = false;
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        conversationId = nameAt(end);
        break;
      case 18:
        memberId = nameAt(end);
        break;
      case 24:
        lastReadAt = varintAt(end);
        break;
      case 32:
        unread = varintAt(end) !== 0;
        break;
      default:
        otherField(tag, READ_FIELDS, end);
    }
  }
  return {
    type: 'conversation.read',
    conversationId,
    memberId,
    lastReadAt: lastReadAt === undefined ? null : toIsoTime(lastReadAt),
    unread,
  };
}
const READ_FIELDS = bits(1, 2, 3, 4);

function decodeRunStarted(end: number): BusEvent {
  let conversationId: string | null = null;
  let agentId = '';
  let agentName: string | null = null;
  let agentHandle: string | null = null;
  let runId = '';
  let trigger = '';
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        conversationId = nameAt(end);
        break;
      case 18:
        agentId = nameAt(end);
        break;
      case 26:
        agentName = nameAt(end);
        break;
      case 34:
        agentHandle = nameAt(end);
        break;
      case 42:
        runId = strAt(end);
        break;
      case 50:
        trigger = nameAt(end);
        break;
      default:
        otherField(tag, STARTED_FIELDS, end);
    }
  }
  return { type: 'agent.run.started', conversationId, agentId, agentName, agentHandle, runId, trigger };
}
const STARTED_FIELDS = bits(1, 2, 3, 4, 5, 6);

function decodeRunFinished(end: number): BusEvent {
  let conversationId: string | null = null;
  let agentId = '';
  let runId = '';
  let status = '';
  while (P < end) {
    const tag = tagAt(end);
    switch (tag) {
      case 10:
        conversationId = nameAt(end);
        break;
      case 18:
        agentId = nameAt(end);
        break;
      case 26:
        runId = strAt(end);
        break;
      case 34:
        status = nameAt(end);
        break;
      default:
        otherField(tag, FINISHED_FIELDS, end);
    }
  }
  return { type: 'agent.run.finished', conversationId, agentId, runId, status };
}
const FINISHED_FIELDS = bits(1, 2, 3, 4);

function decodeGeneric(end: number): BusEvent {
  let json = '';
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) strAt(end); // the event type, read but not used
    else if (tag === 18) json = strAt(end);
    else otherField(tag, TWO_FIELDS, end);
  }
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    throw new CodecError('bad_json', 'generic event carries invalid JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new CodecError('bad_json', 'generic event is not an object');
  }
  return value as BusEvent;
}

/** The body decoder of an envelope field number, or undefined for one that is no body. */
function bodyDecoder(fieldNo: number): ((end: number) => BusEvent) | undefined {
  switch (fieldNo) {
    case 10:
      return decodeHello;
    case 11:
      return decodeResumeOk;
    case 12:
      return decodeResumeResync;
    case 13:
      return decodePing;
    case 20:
      return decodeMessageNew;
    case 21:
      return decodeMessageEdited;
    case 22:
      return decodeMessageDeleted;
    case 23:
      return decodeReactionToggled;
    case 24:
      return decodeTyping;
    case 25:
      return decodePresence;
    case 26:
      return decodeConversationRead;
    case 27:
      return decodeRunStarted;
    case 28:
      return decodeRunFinished;
    case 99:
      return decodeGeneric;
    default:
      return undefined;
  }
}

/** The event of one body, or undefined for a field number that is no body. */
export function decodeBody(fieldNo: number, reader: WireReader): BusEvent | undefined {
  const decode = bodyDecoder(fieldNo);
  if (!decode) return undefined;
  B = reader.bytes;
  P = reader.pos;
  try {
    return decode(reader.end);
  } finally {
    reader.pos = P;
  }
}

/** One binary frame to its event; throws CodecError. */
export function decodeFrame(bytes: Uint8Array): BusEvent {
  B = bytes;
  P = 0;
  const end = bytes.length;
  let cursor = '';
  let event: BusEvent | undefined;
  while (P < end) {
    const tag = tagAt(end);
    if (tag === 10) {
      cursor = strAt(end);
      continue;
    }
    const field = Math.floor(tag / 8);
    const decode = bodyDecoder(field);
    if (decode === undefined) {
      if (field === 1) throw malformed(`field 1 has wire type ${tag % 8}`);
      skipAt(tag % 8, end);
      continue;
    }
    if (tag % 8 !== 2) throw malformed(`field ${field} has wire type ${tag % 8}`);
    const stop = subEnd(end);
    event = decode(stop);
    P = stop;
  }
  // Let go of the frame's bytes: the decoder keeps nothing between frames.
  B = EMPTY;
  if (!event) throw new CodecError('empty', 'frame has no known body');
  if (cursor !== '') event._c = cursor;
  return event;
}
