import type { MessageRow } from './rows';

/** How far back a row of the same shape is looked for. */
const LOOK_BACK_ROWS = 8;

function sameShape(a: MessageRow, b: MessageRow): boolean {
  if (a.kind !== b.kind) return false;
  return a.kind !== 'message' || a.grouped === (b as typeof a).grouped;
}

/**
 * The height a row not measured yet is placed at: that of the nearest row before it of the same shape (a
 * message that opens a run, one inside a run, a divider) that has been measured, else `fallback`. On a busy
 * conversation of short messages that is the height the new row will have, so the row that comes in is
 * placed where it stays: its first measure moves nothing, and no row needs moving and drawing again.
 */
export function estimateRowHeight(rows: readonly MessageRow[], index: number, measured: (id: string) => number | undefined, fallback: number): number {
  const row = rows[index];
  if (!row) return fallback;
  for (let i = index - 1; i >= 0 && i >= index - LOOK_BACK_ROWS; i--) {
    const before = rows[i]!;
    if (!sameShape(row, before)) continue;
    const height = measured(before.id);
    if (height !== undefined) return height;
  }
  return fallback;
}
