/** Side panes are kept between these widths, in pixels. */
export const PANE_MIN_WIDTH = 280;
export const PANE_MAX_WIDTH = 720;

export const DETAILS_WIDTH_KEY = 'tw:detailsW';
export const THREAD_WIDTH_KEY = 'tw:threadW';
export const DEFAULT_DETAILS_WIDTH = 320;
export const DEFAULT_THREAD_WIDTH = 440;

export function clampPaneWidth(px: number): number {
  return Math.min(PANE_MAX_WIDTH, Math.max(PANE_MIN_WIDTH, px));
}

/** The stored width under `key`; the default when it is missing, unreadable or no finite number. */
export function readPaneWidth(storage: Storage | null, key: string, fallback: number): number {
  let text: string | null;
  try {
    text = storage ? storage.getItem(key) : null;
  } catch {
    return fallback;
  }
  if (text === null || text.trim() === '') return fallback;
  const value = Number(text);
  return Number.isFinite(value) ? clampPaneWidth(value) : fallback;
}

/** Rounds and clamps a width, stores it as decimal text (a failed write is ignored), and answers it. */
export function writePaneWidth(storage: Storage | null, key: string, px: number): number {
  const width = clampPaneWidth(Math.round(px));
  try {
    storage?.setItem(key, String(width));
  } catch {
    // The width still applies for this page.
  }
  return width;
}
