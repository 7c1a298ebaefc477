import type { Message } from '../../../../protocol/src/api';
import type { LanguageCode } from '../../shared/i18n/languages';
import { countedPhrase } from '../../shared/i18n/plural';
import { translateText, type TextValues } from '../../shared/i18n/translate';
import { joinNames } from '../../shared/i18n/name-list';

export const GROUP_WINDOW_MS = 300_000;
export const QUICK_REACTIONS = ['👍', '🎉', '✅', '👀', '🔥'] as const;

export type MessageRow =
  | { kind: 'message'; id: string; message: Message; grouped: boolean }
  | { kind: 'date'; id: string; label: string }
  | { kind: 'new'; id: string };

function localDate(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

interface MessageTime {
  ts: string;
  /** Milliseconds since the epoch, NaN when the time does not parse. */
  ms: number;
  /** The local date as YYYY-MM-DD, null when the time does not parse. */
  day: string | null;
}

// A message's time is parsed once per message object; a patch that changes
// the message makes a new object, and a changed `ts` is parsed again.
const times = new WeakMap<Message, MessageTime>();

export function messageTime(m: Message): MessageTime {
  let t = times.get(m);
  if (!t || t.ts !== m.ts) {
    const ms = Date.parse(m.ts);
    t = { ts: m.ts, ms, day: Number.isFinite(ms) ? localDate(ms) : null };
    times.set(m, t);
  }
  return t;
}

/** The rows of one stretch of messages, given the message shown before it (null: none). */
function stretchRows(
  messages: readonly Message[],
  before: Message | null,
  readUpToId: string | null | undefined,
  dayLabel: (ms: number) => string,
): { rows: MessageRow[]; last: Message | null } {
  const rows: MessageRow[] = [];
  let prev: Message | null = before;
  let prevTime: MessageTime | null = before ? messageTime(before) : null;
  // A group never reaches across the start of the list; it does across a page edge.
  let groupOpen = before !== null;
  for (const m of messages) {
    if (m.deletedAt) continue;
    if (prev && readUpToId && prev.id === readUpToId) {
      rows.push({ kind: 'new', id: 'new-' + m.id });
      groupOpen = false;
    }
    const time = messageTime(m);
    const day = time.day;
    if (day === null || day !== (prevTime?.day ?? null)) {
      rows.push({ kind: 'date', id: day === null ? 'day-' + m.id : 'day-' + day, label: day === null ? '' : dayLabel(time.ms) });
      groupOpen = false;
    }
    let grouped = false;
    if (groupOpen && prev && prevTime) {
      grouped =
        prev.memberId === m.memberId &&
        (prev.parentId ?? null) === (m.parentId ?? null) &&
        Number.isFinite(prevTime.ms) &&
        Number.isFinite(time.ms) &&
        time.ms - prevTime.ms < GROUP_WINDOW_MS;
    }
    rows.push({ kind: 'message', id: m.id, message: m, grouped });
    groupOpen = true;
    prev = m;
    prevTime = time;
  }
  return { rows, last: prev };
}

/**
 * The rows of a list: day dividers, the "New messages" divider after the read
 * position, and messages grouped by author within five minutes. Deleted
 * messages get no row; a divider always starts a new group.
 */
export function buildRows(messages: readonly Message[], readUpToId: string | null | undefined, dayLabel: (ms: number) => string): MessageRow[] {
  return stretchRows(messages, null, readUpToId, dayLabel).rows;
}

/** The rows of one page as last built, and what they were built from. */
interface PageRows {
  before: Message | null;
  /** The read position when it touched this page (it is the message before it or one of its own), else null. */
  readMark: string | null;
  dayLabel: (ms: number) => string;
  ids: Set<string>;
  rows: MessageRow[];
  last: Message | null;
  /** Each row's place among the page's rows, by id; made when first asked for. */
  rowAt?: Map<string, number>;
}

/** Each message's place in its page, by id, made once per page array when first asked for. */
const messagePlaces = new WeakMap<readonly Message[], Map<string, number>>();

function messagePlace(page: readonly Message[], id: string): number {
  let places = messagePlaces.get(page);
  if (!places) {
    places = new Map();
    for (let i = 0; i < page.length; i++) places.set(page[i]!.id, i);
    messagePlaces.set(page, places);
  }
  return places.get(id) ?? -1;
}

function rowPlace(entry: PageRows, id: string): number {
  if (!entry.rowAt) {
    entry.rowAt = new Map();
    for (let i = 0; i < entry.rows.length; i++) entry.rowAt.set(entry.rows[i]!.id, i);
  }
  return entry.rowAt.get(id) ?? -1;
}

/** Every page's rows in one array, made at its length (a page of older history makes the whole list again). */
function joinRows(built: readonly PageRows[]): MessageRow[] {
  let length = 0;
  for (const entry of built) length += entry.rows.length;
  const rows = new Array<MessageRow>(length);
  let at = 0;
  for (const entry of built) for (const row of entry.rows) rows[at++] = row;
  return rows;
}

/** The rows of a paged list, with the lookups the list needs, by id rather than by scanning. */
export interface RowModel {
  rows: readonly MessageRow[];
  /** How many messages the list holds (deleted ones too). */
  messageCount: number;
  /** The row of an id (a message, or a divider), -1 when there is none. */
  rowIndex(id: string): number;
  /** The place of a message among all messages, -1 when it is not held. */
  messageIndex(id: string): number;
}

/**
 * Builds rows page by page, keeping the rows of every page whose messages,
 * predecessor, read mark and day labels are what they were: a live message,
 * an edit or a reaction rebuilds only the page it is on, and an older page
 * only its own rows. One builder serves one list.
 */
export class RowBuilder {
  private pages = new WeakMap<readonly Message[], PageRows>();
  private model: RowModel | null = null;
  private input: { pages: readonly (readonly Message[])[]; readUpToId: string | null; dayLabel: (ms: number) => string } | null = null;
  /** How many pages the last build had to make rows for (the others were kept). */
  rebuiltPages = 0;

  build(pages: readonly (readonly Message[])[], readUpToId: string | null | undefined, dayLabel: (ms: number) => string): RowModel {
    const read = readUpToId ?? null;
    const prevInput = this.input;
    if (
      this.model &&
      prevInput &&
      prevInput.readUpToId === read &&
      prevInput.dayLabel === dayLabel &&
      prevInput.pages.length === pages.length &&
      prevInput.pages.every((p, i) => p === pages[i])
    ) {
      this.rebuiltPages = 0;
      return this.model;
    }
    this.input = { pages, readUpToId: read, dayLabel };
    this.rebuiltPages = 0;
    const built: PageRows[] = [];
    let before: Message | null = null;
    for (const messages of pages) {
      let entry: PageRows | undefined = this.pages.get(messages);
      const mark: string | null =
        read !== null && ((before !== null && before.id === read) || (entry ? entry.ids.has(read) : messages.some((m) => m.id === read))) ? read : null;
      if (!entry || entry.before !== before || entry.readMark !== mark || entry.dayLabel !== dayLabel) {
        const { rows, last } = stretchRows(messages, before, mark, dayLabel);
        entry = { before, readMark: mark, dayLabel, ids: entry?.ids ?? new Set(messages.map((m) => m.id)), rows, last };
        this.pages.set(messages, entry);
        this.rebuiltPages++;
      }
      built.push(entry);
      before = entry.last;
    }
    const rows = built.length === 1 ? built[0]!.rows : joinRows(built);
    // Where each page's rows and messages start in the whole list: an id is looked up in its page's own index,
    // kept with the page, so a page of older history indexes only its own rows, not the whole list again.
    const rowStarts: number[] = [];
    const messageStarts: number[] = [];
    let rowCount = 0;
    let messageCount = 0;
    for (let p = 0; p < pages.length; p++) {
      rowStarts.push(rowCount);
      messageStarts.push(messageCount);
      rowCount += built[p]!.rows.length;
      messageCount += pages[p]!.length;
    }
    this.model = {
      rows,
      messageCount,
      // From the newest page back: the newest messages are the ones asked for most (the read position).
      rowIndex: (id) => {
        for (let p = built.length - 1; p >= 0; p--) {
          const i = rowPlace(built[p]!, id);
          if (i >= 0) return rowStarts[p]! + i;
        }
        return -1;
      },
      messageIndex: (id) => {
        for (let p = pages.length - 1; p >= 0; p--) {
          const i = messagePlace(pages[p]!, id);
          if (i >= 0) return messageStarts[p]! + i;
        }
        return -1;
      },
    };
    return this.model;
  }
}

/** How many messages follow the read position (0 when it is unknown or not in the list). */
export function newMessageCount(messages: readonly Message[], readUpToId: string | null | undefined): number {
  if (!readUpToId) return 0;
  const index = messages.findIndex((m) => m.id === readUpToId);
  return index < 0 ? 0 : messages.length - 1 - index;
}

export interface ReactionGroup {
  emoji: string;
  memberIds: string[];
}

/** Reactions grouped by emoji in order of first appearance. */
export function groupReactions(reactions: readonly { emoji: string; memberId: string }[]): ReactionGroup[] {
  const groups = new Map<string, string[]>();
  for (const r of reactions) {
    const list = groups.get(r.emoji) ?? [];
    if (!list.includes(r.memberId)) list.push(r.memberId);
    groups.set(r.emoji, list);
  }
  return [...groups].map(([emoji, memberIds]) => ({ emoji, memberIds }));
}

const english = (phrase: string, values?: TextValues) => translateText('en', phrase, values);
export { joinNames };

type PhraseLookup = (phrase: string, values?: TextValues) => string;

export interface ReactionTexts {
  tooltip: string;
  label: string;
}

/**
 * The tooltip and the accessible label of one emoji's reactions. Each case is a whole sentence of its own (the
 * viewer alone, one other person, several people with or without the viewer), so every language gives each its
 * own verb form; the viewer is named by the language's own word, listed last, and the names are joined by the
 * language's list format. The label counts the reactions in the plural form of the language's rules.
 */
export function reactionTexts(lang: LanguageCode, tx: PhraseLookup, emoji: string, others: readonly string[], mine: boolean): ReactionTexts {
  const count = others.length + (mine ? 1 : 0);
  const names = joinNames(mine ? [...others, tx('you')] : others, lang);
  const tooltip =
    others.length === 0
      ? tx('You reacted with {emoji}', { emoji })
      : count === 1
        ? tx('{name} reacted with {emoji}', { name: names, emoji })
        : mine
          ? tx('viewer\u0004{names} reacted with {emoji}', { names, emoji })
          : tx('{names} reacted with {emoji}', { names, emoji });
  const label = tx(countedPhrase(lang, count, { one: '{emoji} {count} reaction: {names}', other: '{emoji} {count} reactions: {names}' }), { emoji, count, names });
  return { tooltip, label };
}

/** The replies of a thread counted in the plural form of the language's rules ("1 reply", "21 ответ", "ردّان"). */
export function replyChipText(count: number, tx: PhraseLookup = english, lang: LanguageCode = 'en'): string {
  return tx(countedPhrase(lang, count, { one: '{count} reply', other: '{count} replies' }), { count });
}

export interface FreshMessagesTexts {
  /** What the button over the list's foot shows. */
  text: string;
  /** What it does, for assistive technology. */
  label: string;
}

/** The button to the messages that arrived below the reader: each count in its plural form, both as whole sentences. */
export function freshMessagesTexts(count: number, tx: PhraseLookup = english, lang: LanguageCode = 'en'): FreshMessagesTexts {
  return {
    text: tx(countedPhrase(lang, count, { one: '{count} new message', other: '{count} new messages' }), { count }),
    label: tx(countedPhrase(lang, count, { one: 'Jump to {count} new message', other: 'Jump to {count} new messages' }), { count }),
  };
}

/** The user's own send the read position was moved to, while it is still the optimistic copy. */
export interface PendingOwnRead {
  /** The optimistic copy's id. */
  id: string;
  bodyMd: string;
  /** The message before it when it was sent. */
  previousId: string | null;
}

/**
 * Where the read position goes once the optimistic copy it points at is gone
 * from the list: to the server's copy of that message (the user's newest
 * message with the same body), or, when the send failed, to the message
 * before it. Undefined while the copy is still listed.
 */
export function readIdAfterOwnSend(
  messages: readonly Message[],
  pending: PendingOwnRead,
  isOwn: (m: Message) => boolean,
): string | null | undefined {
  if (messages.some((m) => m.id === pending.id)) return undefined;
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i]!;
    if (m.seq !== undefined && isOwn(m) && m.bodyMd === pending.bodyMd) return m.id;
  }
  if (pending.previousId !== null && messages.some((m) => m.id === pending.previousId)) return pending.previousId;
  return null;
}
