// The heights a conversation's newest rows had when last drawn, kept across page loads. An open places its
// rows where they will stay: nothing is measured in its first render, and its first frame lays the page out
// once instead of again when the measured rows move. Only a hint: every row is still observed, and one
// whose height changed since (an edit, a reaction, another sidebar width) moves the list as an estimate would.
import { onSignOut } from '../auth';
import { pageStorage } from '../../shared/ui/page-storage';

export const ROW_HEIGHTS_KEY = 'tw:row-heights';
/** Rows kept from a conversation's foot: more than the first page of messages with its day dividers. */
export const KEPT_ROWS = 80;
/** Conversations kept, the most recently drawn first. */
export const KEPT_CONVERSATIONS = 20;

/** The list's own box when its rows were kept: where the rows' window starts before the list is laid out. */
export interface ListBox {
  width: number;
  height: number;
}

export interface KeptRows {
  heights: Map<string, number>;
  list: ListBox;
}

interface Kept {
  /** When the heights were kept, to drop the oldest conversation first. */
  at: number;
  /** What the heights depend on besides the rows: the window's size and the language. */
  view: string;
  list: ListBox;
  rows: [string, number][];
}

/** The conditions the rows were drawn in: heights kept under other ones are not used. */
export function rowHeightsView(lang: string): string {
  const size = typeof window === 'undefined' ? '0x0' : `${window.innerWidth}x${window.innerHeight}`;
  return `${size}:${lang}`;
}

function readAll(storage: Storage | null): Record<string, Kept> {
  try {
    const text = storage?.getItem(ROW_HEIGHTS_KEY);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, Kept>) : {};
  } catch {
    return {};
  }
}

const isLength = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

const isRow = (row: unknown): row is [string, number] =>
  Array.isArray(row) && row.length === 2 && typeof row[0] === 'string' && isLength(row[1]);

/** The kept heights of `scope`'s rows by row key and the list's box, when they were kept in the same `view`. */
export function readRowHeights(scope: string, view: string, storage: Storage | null = pageStorage()): KeptRows | null {
  const kept = readAll(storage)[scope];
  if (!kept || kept.view !== view || !Array.isArray(kept.rows) || !isLength(kept.list?.width) || !isLength(kept.list.height)) return null;
  const heights = new Map(kept.rows.filter(isRow));
  return heights.size > 0 ? { heights, list: { width: kept.list.width, height: kept.list.height } } : null;
}

/** Keeps the heights of `scope`'s rows (key and height, the foot's last), at most `KEPT_ROWS` of them. */
export function keepRowHeights(
  scope: string,
  view: string,
  list: ListBox,
  rows: readonly [string, number][],
  storage: Storage | null = pageStorage(),
  now = Date.now(),
): void {
  if (!storage || rows.length === 0 || !isLength(list.width) || !isLength(list.height)) return;
  const all = readAll(storage);
  all[scope] = { at: now, view, list: { width: list.width, height: list.height }, rows: rows.slice(-KEPT_ROWS) };
  const scopes = Object.keys(all).sort((a, b) => (all[b]?.at ?? 0) - (all[a]?.at ?? 0));
  for (const old of scopes.slice(KEPT_CONVERSATIONS)) delete all[old];
  try {
    storage.setItem(ROW_HEIGHTS_KEY, JSON.stringify(all));
  } catch {
    // Storage full or refused: the next open estimates the rows instead.
  }
}

export function clearRowHeights(storage: Storage | null = pageStorage()): void {
  try {
    storage?.removeItem(ROW_HEIGHTS_KEY);
  } catch {
    // Nothing kept then.
  }
}

onSignOut(() => clearRowHeights());
