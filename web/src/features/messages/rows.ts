import type { Message } from '../../../../protocol/src/api';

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

/**
 * The rows of a list: day dividers, the "New messages" divider after the read
 * position, and messages grouped by author within five minutes. Deleted
 * messages get no row; a divider always starts a new group.
 */
export function buildRows(messages: readonly Message[], readUpToId: string | null | undefined, dayLabel: (ms: number) => string): MessageRow[] {
  const rows: MessageRow[] = [];
  let prev: Message | null = null;
  let prevDay: string | null = null;
  let groupOpen = false;
  for (const m of messages) {
    if (m.deletedAt) continue;
    if (prev && readUpToId && prev.id === readUpToId) {
      rows.push({ kind: 'new', id: 'new-' + m.id });
      groupOpen = false;
    }
    const ms = Date.parse(m.ts);
    const day = Number.isFinite(ms) ? localDate(ms) : null;
    if (day === null || day !== prevDay) {
      rows.push({ kind: 'date', id: day === null ? 'day-' + m.id : 'day-' + day, label: day === null ? '' : dayLabel(ms) });
      groupOpen = false;
    }
    let grouped = false;
    if (groupOpen && prev) {
      const prevMs = Date.parse(prev.ts);
      grouped =
        prev.memberId === m.memberId &&
        (prev.parentId ?? null) === (m.parentId ?? null) &&
        Number.isFinite(prevMs) &&
        Number.isFinite(ms) &&
        ms - prevMs < GROUP_WINDOW_MS;
    }
    rows.push({ kind: 'message', id: m.id, message: m, grouped });
    groupOpen = true;
    prev = m;
    prevDay = day;
  }
  return rows;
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

/** "a", "a and b", "a, b, and c". */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names.slice(0, -1).join(', ')}, and ${names[names.length - 1]}`;
}

export function replyChipText(count: number): string {
  return `${count} ${count === 1 ? 'reply' : 'replies'}`;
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
