// When the user last looked at the board, per workspace.

export const BOARD_SEEN_PREFIX = 'tw:boardLastSeen:';

export interface TaskStamp {
  updatedAt?: string | null;
}

/** The stored time, or (first visit, or an unreadable value) `now`, which is then stored. */
export function readBoardSeen(storage: Storage | null, workspaceId: string, now: number): number {
  let text: string | null;
  try {
    text = storage ? storage.getItem(BOARD_SEEN_PREFIX + workspaceId) : null;
  } catch {
    text = null;
  }
  const value = text === null ? NaN : Number(text);
  if (text !== null && text.trim() !== '' && Number.isFinite(value)) return value;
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
