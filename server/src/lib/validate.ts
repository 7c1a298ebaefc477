import { invalid } from './errors.js';

/**
 * What schemas leave to code: text that is trimmed before its length is
 * checked, lengths in UTF-16 units, and query numbers that are clamped rather
 * than refused.
 */

/** The text trimmed (unless `trim` is false), between `min` (1) and `max` UTF-16 units long. */
export function text(v: string, field: string, opts: { min?: number; max: number; trim?: boolean }): string {
  const s = opts.trim === false ? v : v.trim();
  if (s.length < (opts.min ?? 1) || s.length > opts.max) return invalid(field);
  return s;
}

/** Optional text: at most `max` UTF-16 units as given, answered trimmed; absent or null is null. */
export function optionalText(v: string | null | undefined, field: string, max: number): string | null {
  if (v === undefined || v === null) return null;
  if (v.length > max) return invalid(field);
  return v.trim();
}

/** A whole number from a query (checked as one by the schema) clamped to min and max; absent or empty is the fallback. */
export function clampInt(v: string | undefined, min: number, max: number, fallback: number): number {
  if (v === undefined || v === '') return fallback;
  return Math.min(max, Math.max(min, Number(v)));
}

export const EMAIL_PATTERN = /^[^\s@<>"']{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,24}$/;
