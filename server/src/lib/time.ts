export type Clock = () => number;

export const iso = (ms: number): string => new Date(ms).toISOString();
export const isoOrNull = (ms: number | null | undefined): string | null => (ms == null ? null : iso(ms));

/** Milliseconds from an ISO text, or null when it is not a valid time. */
export function parseTime(text: unknown): number | null {
  if (typeof text !== 'string' || text.length > 40) return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

export const HOUR_MS = 3_600_000;
export const DAY_MS = 24 * HOUR_MS;
