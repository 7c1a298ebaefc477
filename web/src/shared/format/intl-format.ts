import type { LanguageCode } from '../i18n/languages';

/**
 * Dates, times and numbers in the language the page speaks. Every formatter
 * is made once per language and set of options and kept: screens format in
 * every render, and building an Intl formatter is far dearer than using one.
 */

/**
 * The locale Intl gets for a language of the page: United States English for
 * "en", the code itself otherwise (a full locale tag passes as it is).
 */
export function intlLocale(lang: LanguageCode | string): string {
  return lang === 'en' ? 'en-US' : lang;
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();
const numberFormats = new Map<string, Intl.NumberFormat>();

function cacheKey(lang: string, options: object): string {
  return lang + '\u0000' + JSON.stringify(options);
}

export function dateTimeFormat(lang: LanguageCode | string, options: Intl.DateTimeFormatOptions = {}): Intl.DateTimeFormat {
  const key = cacheKey(lang, options);
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(intlLocale(lang), options);
    dateFormats.set(key, format);
  }
  return format;
}

export function numberFormat(lang: LanguageCode | string, options: Intl.NumberFormatOptions = {}): Intl.NumberFormat {
  const key = cacheKey(lang, options);
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(intlLocale(lang), options);
    numberFormats.set(key, format);
  }
  return format;
}

const relativeFormats = new Map<string, Intl.RelativeTimeFormat>();

/**
 * "5 minutes ago", "vor 3 Tagen", "قبل يومين": a count of units back in time as the language's own whole phrase, in
 * the plural form its count takes.
 */
export function formatTimeAgo(lang: LanguageCode | string, count: number, unit: 'minute' | 'hour' | 'day'): string {
  let format = relativeFormats.get(lang);
  if (!format) {
    format = new Intl.RelativeTimeFormat(intlLocale(lang), { numeric: 'always', style: 'long' });
    relativeFormats.set(lang, format);
  }
  return format.format(-count, unit);
}

/** A moment (epoch milliseconds, a date or an ISO text) in the language; empty for a moment that does not parse. */
export function formatDateTime(lang: LanguageCode, value: number | string | Date, options: Intl.DateTimeFormatOptions = {}): string {
  const ms = value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(ms) ? dateTimeFormat(lang, options).format(ms) : '';
}

/** Date and time together, as lists and logs show a moment. */
export const DATE_TIME: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
/** Hours and minutes, two digits each: the one clock of the page (messages, files, task comments and activity, agent runs). */
export const TIME_SHORT: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
/** Day and month. */
export const DAY_MONTH: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };

// Hindi's short unit "से॰" reads as the word "from", and Thai writes the whole word; both say seconds in full.
const SECONDS_IN_FULL: ReadonlySet<string> = new Set(['hi', 'th']);

/**
 * A length in whole seconds as the language writes it short: English's "7s", every other language its own short
 * unit ("7 Sek.", "7 с", "7 ث", "7 秒"), or its whole word where the short one reads as something else.
 */
export function formatSeconds(lang: LanguageCode, seconds: number): string {
  if (lang === 'en') return `${seconds}s`;
  return numberFormat(lang, { style: 'unit', unit: 'second', unitDisplay: SECONDS_IN_FULL.has(lang) ? 'long' : 'short' }).format(seconds);
}

/** US dollars (with cents unless told), with the sign, digits and separators of the language. */
export function formatUsd(lang: LanguageCode | string, dollars: number, options: Intl.NumberFormatOptions = {}): string {
  return numberFormat(lang, { style: 'currency', currency: 'USD', ...options }).format(Number.isFinite(dollars) ? dollars : 0);
}

/** Dollars as the money lines show them: "$0" for nothing, "<$0.01" below a cent, else with cents. */
export function formatUsdAmount(lang: LanguageCode | string, dollars: number | null | undefined): string {
  const value = typeof dollars === 'number' && Number.isFinite(dollars) ? dollars : 0;
  if (value === 0) return formatUsd(lang, 0, { minimumFractionDigits: 0, maximumFractionDigits: 0 });
  if (value > 0 && value < 0.01) return '<' + formatUsd(lang, 0.01);
  return formatUsd(lang, value);
}
