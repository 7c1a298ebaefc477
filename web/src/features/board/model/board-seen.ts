// When the user last looked at the board, per workspace.

export const BOARD_SEEN_PREFIX = 'tw:boardLastSeen:';

export interface TaskStamp {
  updatedAt?: string | null;
}

/** The stored time, or null without a readable one. */
function storedBoardSeen(storage: Storage | null, workspaceId: string): number | null {
  let text: string | null;
  try {
    text = storage ? storage.getItem(BOARD_SEEN_PREFIX + workspaceId) : null;
  } catch {
    text = null;
  }
  const value = text === null ? NaN : Number(text);
  return text !== null && text.trim() !== '' && Number.isFinite(value) ? value : null;
}

/** The stored time, or (first visit, or an unreadable value) `now`, which is then stored. */
export function readBoardSeen(storage: Storage | null, workspaceId: string, now: number): number {
  const stored = storedBoardSeen(storage, workspaceId);
  if (stored !== null) return stored;
  writeBoardSeen(storage, workspaceId, now);
  return now;
}

export function writeBoardSeen(storage: Storage | null, workspaceId: string, ms: number): void {
  try {
    storage?.setItem(BOARD_SEEN_PREFIX + workspaceId, String(ms));
  } catch {
    // Storage refused: the badge counts from this page's value.
  }
}

// While the board is open the time moves forward with what it shows, but the board marks the cards changed
// since the visit before, and its code may load after the first move (a direct load or a reload of the
// board). So the first move of a visit keeps the time it replaced, for the board, until the board is left.
const beforeVisit = new Map<string, number | null>();

/** Moves the time forward while the board is open. */
export function moveBoardSeen(storage: Storage | null, workspaceId: string, ms: number): void {
  if (!beforeVisit.has(workspaceId)) beforeVisit.set(workspaceId, storedBoardSeen(storage, workspaceId));
  writeBoardSeen(storage, workspaceId, ms);
}

/** The board is not open (any more): the next visit starts from the stored time. */
export function endBoardVisits(): void {
  beforeVisit.clear();
}

/** The time the board compares cards with: the stored time as this visit found it; 0 without one. */
export function boardSeenBeforeVisit(storage: Storage | null, workspaceId: string | null | undefined): number {
  if (!workspaceId) return 0;
  const seen = beforeVisit.has(workspaceId) ? beforeVisit.get(workspaceId) : storedBoardSeen(storage, workspaceId);
  return seen ?? 0;
}

export function latestUpdate(tasks: readonly TaskStamp[]): number {
  let latest = -Infinity;
  for (const task of tasks) {
    const ms = typeof task.updatedAt === 'string' ? Date.parse(task.updatedAt) : NaN;
    if (Number.isFinite(ms) && ms > latest) latest = ms;
  }
  return latest;
}

export function newTaskCount(tasks: readonly TaskStamp[], seen: number): number {
  return tasks.filter((task) => {
    const ms = typeof task.updatedAt === 'string' ? Date.parse(task.updatedAt) : NaN;
    return Number.isFinite(ms) && ms > seen;
  }).length;
}
