import { invalid } from './errors.js';

/** The request body as an object (an absent body counts as empty). */
export function bodyOf(body: unknown): Record<string, unknown> {
  if (body === undefined || body === null) return {};
  if (typeof body !== 'object' || Array.isArray(body)) return invalid('body');
  return body as Record<string, unknown>;
}

export function text(v: unknown, field: string, opts: { min?: number; max: number; trim?: boolean }): string {
  if (typeof v !== 'string') return invalid(field);
  const s = opts.trim === false ? v : v.trim();
  if (s.length < (opts.min ?? 1) || s.length > opts.max) return invalid(field);
  return s;
}

export function optionalText(v: unknown, field: string, max: number): string | null {
  if (v === undefined || v === null) return null;
  if (typeof v !== 'string' || v.length > max) return invalid(field);
  return v.trim();
}

export function bool(v: unknown, field: string): boolean {
  if (typeof v !== 'boolean') return invalid(field);
  return v;
}

export const ID_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;

export function id(v: unknown, field: string): string {
  if (typeof v !== 'string' || !ID_PATTERN.test(v)) return invalid(field);
  return v;
}

export function intParam(v: unknown, field: string, min: number, max: number, fallback: number): number {
  if (v === undefined || v === '') return fallback;
  const n = typeof v === 'string' && /^-?\d{1,16}$/.test(v) ? Number(v) : typeof v === 'number' ? v : NaN;
  if (!Number.isInteger(n)) return invalid(field);
  return Math.min(max, Math.max(min, n));
}

export const EMAIL_PATTERN = /^[^\s@<>"']{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,24}$/;
