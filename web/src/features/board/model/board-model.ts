// The board's columns, card order, drop positions, due dates and freshness.
import type { BoardStage, Task } from '../../../../../protocol/src/tasks';
import { phrase } from '../../../shared/i18n/phrase';
import { dateTimeFormat } from '../../../shared/format/intl-format';

export interface Stage {
  id: string;
  title: string;
  glyph: string;
}

export const DEFAULT_STAGES: readonly Stage[] = [
  { id: 'backlog', title: phrase('Backlog'), glyph: '◦' },
  { id: 'in_progress', title: phrase('In progress'), glyph: '●' },
  { id: 'blocked', title: phrase('Blocked'), glyph: '⊘' },
  { id: 'review', title: phrase('Review'), glyph: '◐' },
  { id: 'done', title: phrase('Done'), glyph: '✓' },
];

/** The five statuses the detail dialog always offers, whatever the board's stages are. */
export const TASK_STATUSES: readonly { id: string; title: string }[] = DEFAULT_STAGES.map(({ id, title }) => ({ id, title }));

export const DONE_FOLD_MS = 14 * 24 * 60 * 60 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;

/** The server's stages by position, each with its default glyph or "•"; the defaults when there are none. */
export function boardStages(records: readonly BoardStage[] | null | undefined): Stage[] {
  const valid = (records ?? []).filter((r) => r && typeof r.stage === 'string' && r.stage !== '');
  if (valid.length === 0) return DEFAULT_STAGES.map((s) => ({ ...s }));
  return [...valid]
    .sort((a, b) => (Number(a.position) || 0) - (Number(b.position) || 0))
    .map((r) => ({
      id: r.stage,
      title: typeof r.title === 'string' && r.title !== '' ? r.title : r.stage,
      glyph: DEFAULT_STAGES.find((d) => d.id === r.stage)?.glyph ?? '•',
    }));
}

const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** A column's order: "done" by last update, newest first; the others by position, then creation. */
export function sortColumn(stageId: string, cards: readonly Task[]): Task[] {
  const list = [...cards];
  if (stageId === 'done') return list.sort((a, b) => textOrder(b.updatedAt ?? '', a.updatedAt ?? ''));
  return list.sort((a, b) => a.position - b.position || textOrder(a.createdAt ?? '', b.createdAt ?? ''));
}

export interface Column {
  stage: Stage;
  /** The cards shown, in order. */
  cards: Task[];
  /** All the column's cards. */
  total: number;
  /** "done" cards folded away as older than 14 days (0 when shown or none). */
  hidden: number;
  /** How many cards the fold holds, shown or not. */
  older: number;
}

/** The columns of the board: top-level tasks by stage; tasks of an unknown stage are not shown. */
export function boardColumns(tasks: readonly Task[], stages: readonly Stage[], now: number, showOlder: boolean): Column[] {
  const cards = tasks.filter((t) => !t.parentId);
  return stages.map((stage) => {
    const sorted = sortColumn(
      stage.id,
      cards.filter((t) => t.status === stage.id),
    );
    if (stage.id !== 'done') return { stage, cards: sorted, total: sorted.length, hidden: 0, older: 0 };
    const recent = sorted.filter((t) => {
      const at = Date.parse(t.updatedAt);
      return !Number.isFinite(at) || now - at <= DONE_FOLD_MS;
    });
    const older = sorted.length - recent.length;
    return { stage, cards: showOlder ? sorted : recent, total: sorted.length, hidden: showOlder ? 0 : older, older };
  });
}

/**
 * The position for a card dropped into a column whose shown, sorted cards are `list`: before the card at
 * `index`, or at the end when `index` is the list's length. Null for a drop of a card onto itself.
 */
export function dropPosition(list: readonly Pick<Task, 'id' | 'position'>[], index: number, draggedId: string): number | null {
  if (list[index]?.id === draggedId) return null;
  const before = index > 0 ? list[index - 1] : undefined;
  const after = list[index];
  if (before && after) return (before.position + after.position) / 2;
  if (before) return before.position + 1;
  if (after) return after.position - 1;
  return 1;
}

/** The UTC calendar day a due time names, as "YYYY-MM-DD" (due dates are stored as midnight UTC). */
export function dueDay(dueAt: string | null | undefined): string | null {
  if (!dueAt) return null;
  const at = Date.parse(dueAt);
  return Number.isFinite(at) ? new Date(at).toISOString().slice(0, 10) : null;
}

/** Overdue once the whole due day (in UTC) has passed, and never in "done". */
export function isOverdue(dueAt: string | null | undefined, status: string, now: number): boolean {
  if (status === 'done') return false;
  const day = dueDay(dueAt);
  if (day === null) return false;
  return now >= Date.parse(day + 'T00:00:00Z') + DAY_MS;
}

const DUE_SHORT: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', timeZone: 'UTC' };
const DUE_LONG: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric', timeZone: 'UTC' };

/**
 * The due date for a card: short month and day of the UTC date. The formatter is the language's kept one:
 * building one per card held the board's first render (JavaScriptCore builds an Intl formatter slowly).
 */
export function formatDueShort(dueAt: string | null | undefined, locale: string): string {
  const day = dueDay(dueAt);
  if (day === null) return '';
  return dateTimeFormat(locale, DUE_SHORT).format(new Date(day + 'T00:00:00Z'));
}

/** The due date for the read-only dialog: year, short month and day of the UTC date, or "—". */
export function formatDueLong(dueAt: string | null | undefined, locale: string): string {
  const day = dueDay(dueAt);
  if (day === null) return '—';
  return dateTimeFormat(locale, DUE_LONG).format(new Date(day + 'T00:00:00Z'));
}

/** What a date input's value sends: midnight UTC of that date, or null when cleared. */
export function dueAtFromInput(value: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(value)) return null;
  return value + 'T00:00:00.000Z';
}

export function isFresh(task: Pick<Task, 'updatedAt'>, lastSeen: number): boolean {
  if (lastSeen <= 0) return false;
  const at = Date.parse(task.updatedAt);
  return Number.isFinite(at) && at > lastSeen;
}
