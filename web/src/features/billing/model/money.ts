// Money and dates of the billing screens. Amounts are integers of
// micro-US-dollars (1 000 000 = 1 USD).
import type { LanguageCode } from '../../../shared/i18n/languages';

const MICRO = 1_000_000;

/**
 * "$" and the dollars with up to six decimals, trailing zeros dropped but at
 * least two kept, no grouping; anything not a finite amount above 0 reads $0.00.
 * The digits come from integer arithmetic, so no binary fraction shows through.
 */
export function formatMicroUsd(micro: number): string {
  const amount = Number.isFinite(micro) && micro > 0 ? Math.round(micro) : 0;
  const whole = Math.floor(amount / MICRO);
  let fraction = String(amount % MICRO).padStart(6, '0').replace(/0+$/, '');
  if (fraction.length < 2) fraction = fraction.padEnd(2, '0');
  return `$${whole}.${fraction}`;
}

const DAY_MS = 86_400_000;

function timeOf(iso: string | null | undefined): number | null {
  if (typeof iso !== 'string' || iso === '') return null;
  const time = Date.parse(iso);
  return Number.isFinite(time) ? time : null;
}

/** Whole days left until a date, rounded up and never below 0; null for a missing or invalid date. */
export function daysUntil(iso: string | null | undefined, now: number = Date.now()): number | null {
  const time = timeOf(iso);
  if (time === null) return null;
  return Math.max(0, Math.ceil((time - now) / DAY_MS));
}

/** The local date with year, short month and day ("en-US" for English, else the UI language). */
export function billingDate(iso: string | null | undefined, lang: LanguageCode, unavailable: string): string {
  const time = timeOf(iso);
  if (time === null) return unavailable;
  const locale = lang === 'en' ? 'en-US' : lang;
  try {
    return new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'short', day: 'numeric' }).format(time);
  } catch {
    return new Intl.DateTimeFormat('en-US', { year: 'numeric', month: 'short', day: 'numeric' }).format(time);
  }
}
