// A person's status: the rules the settings editor checks before saving, and
// the reading every screen shares (a status that has run out shows nowhere).
import { STATUS_EMOJI_MAX, STATUS_EXPIRY_MAX_MS, STATUS_TEXT_MAX } from '../../../../protocol/src/account';
import type { LanguageCode } from '../i18n/languages';
import { phrase } from '../i18n/phrase';

export { STATUS_EMOJI_MAX, STATUS_EXPIRY_MAX_MS, STATUS_TEXT_MAX };

export interface StatusFields {
  statusEmoji?: string | null;
  statusText?: string | null;
  statusExpiresAt?: string | null;
}

export interface ActiveStatus {
  emoji: string | null;
  text: string | null;
  /** Milliseconds since the epoch, or null for a status that does not clear. */
  expiresAt: number | null;
}

/** Counted as the user sees characters: Unicode scalar values, not UTF-16 units. */
export function codePoints(text: string): number {
  let n = 0;
  for (const _ of text) n += 1;
  return n;
}

const trimmed = (value: string | null | undefined) => (typeof value === 'string' ? value.trim() : '');

/** The status while it holds: trimmed emoji and text (empty ones are none), and its expiry; null without one or once it ran out. */
export function activeStatus(user: StatusFields | null | undefined, now: number): ActiveStatus | null {
  if (!user) return null;
  const emoji = trimmed(user.statusEmoji);
  const text = trimmed(user.statusText);
  if (emoji === '' && text === '') return null;
  let expiresAt: number | null = null;
  if (user.statusExpiresAt) {
    const until = Date.parse(user.statusExpiresAt);
    if (!Number.isFinite(until) || until <= now) return null;
    expiresAt = until;
  }
  return { emoji: emoji || null, text: text || null, expiresAt };
}

/** Emoji and text of an active status joined by a space, for lists that show it as one line. */
export function statusSummary(status: ActiveStatus): string {
  return [status.emoji, status.text].filter((v): v is string => v !== null).join(' ');
}

// Category Cc and the two line and paragraph separators: a status is one line.
// eslint-disable-next-line no-control-regex -- the control characters are what is being matched
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/u;
const WHITE_SPACE = /\s/u;

export type StatusError = 'invalid_status' | 'invalid_status_expiry';

export interface StatusChange {
  statusEmoji: string | null;
  statusText: string | null;
  statusExpiresAt: string | null;
}

export type StatusCheck = { ok: true; change: StatusChange } | { ok: false; error: StatusError };

/**
 * What a status edit sends, or why it cannot be saved. An empty emoji and
 * text clear the status whatever the expiry; an expiry must lie after now and
 * at most a year ahead.
 */
export function validateStatus(emoji: string, text: string, expiresAt: number | null | undefined, now: number): StatusCheck {
  const e = emoji.trim();
  const t = text.trim();
  if (e !== '' && (WHITE_SPACE.test(e) || CONTROL.test(e) || codePoints(e) > STATUS_EMOJI_MAX)) return { ok: false, error: 'invalid_status' };
  if (t !== '' && (CONTROL.test(t) || codePoints(t) > STATUS_TEXT_MAX)) return { ok: false, error: 'invalid_status' };
  if (e === '' && t === '') return { ok: true, change: { statusEmoji: null, statusText: null, statusExpiresAt: null } };
  let until: string | null = null;
  if (expiresAt !== null && expiresAt !== undefined) {
    if (!Number.isFinite(expiresAt) || expiresAt <= now || expiresAt - now > STATUS_EXPIRY_MAX_MS) return { ok: false, error: 'invalid_status_expiry' };
    until = new Date(expiresAt).toISOString();
  }
  return { ok: true, change: { statusEmoji: e || null, statusText: t || null, statusExpiresAt: until } };
}

/** The quick picks, in their order; `key` is the keyed text of the UI language. */
export const STATUS_PRESETS = [
  { id: 'meeting', emoji: '📅', key: 'ui.profileMeeting' },
  { id: 'commuting', emoji: '🚌', key: 'ui.profileCommuting' },
  { id: 'sick', emoji: '🤒', key: 'ui.profileSick' },
  { id: 'vacation', emoji: '🌴', key: 'ui.profileVacation' },
  { id: 'remote', emoji: '🏠', key: 'ui.profileRemote' },
] as const;

export type ExpiryChoice = 'keep' | 'never' | '30m' | '1h' | '4h' | 'today' | 'week';

/** The "Clear after" choices, in their order ("keep" comes first, only while the status has an expiry). */
export const STATUS_EXPIRY_CHOICES: readonly { id: Exclude<ExpiryChoice, 'keep'>; label: string }[] = [
  { id: 'never', label: phrase("Don't clear") },
  { id: '30m', label: phrase('30 minutes') },
  { id: '1h', label: phrase('1 hour') },
  { id: '4h', label: phrase('4 hours') },
  { id: 'today', label: phrase('Today') },
  { id: 'week', label: phrase('This week') },
];

const MINUTE = 60_000;

/** The locale's first day of the week, 0 = Sunday; Sunday when the browser does not say. */
export function firstDayOfWeek(locale: string | undefined): number {
  try {
    const loc = new Intl.Locale(locale ?? Intl.DateTimeFormat().resolvedOptions().locale) as Intl.Locale & {
      getWeekInfo?: () => { firstDay: number };
      weekInfo?: { firstDay: number };
    };
    const info = typeof loc.getWeekInfo === 'function' ? loc.getWeekInfo() : loc.weekInfo;
    const day = info?.firstDay;
    return typeof day === 'number' && Number.isInteger(day) ? day % 7 : 0;
  } catch {
    return 0;
  }
}

/** When a choice clears the status, counted from now in local time; null for "never". */
export function expiryOfChoice(choice: ExpiryChoice, now: number, current: number | null, firstDay: number): number | null {
  const d = new Date(now);
  switch (choice) {
    case 'never':
      return null;
    case 'keep':
      return current;
    case '30m':
      return now + 30 * MINUTE;
    case '1h':
      return now + 60 * MINUTE;
    case '4h':
      return now + 240 * MINUTE;
    case 'today':
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
    case 'week': {
      const ahead = (firstDay - d.getDay() + 7) % 7 || 7;
      return new Date(d.getFullYear(), d.getMonth(), d.getDate() + ahead).getTime();
    }
  }
}

/** The locale the profile texts format dates in. */
export function profileLocale(lang: LanguageCode | null | undefined): string {
  if (!lang || lang === 'en') return 'en-US';
  return lang;
}

type Tx = (phrase: string, values?: Record<string, string>) => string;

// Making a date formatter costs far more than formatting with one, and every shown author's status asks
// for one on each render: they are made once per locale and kept.
const clearsFormats = new Map<string, Intl.DateTimeFormat>();

function clearsFormat(locale: string, sameDay: boolean): Intl.DateTimeFormat {
  const key = (sameDay ? 'time|' : 'day|') + locale;
  let format = clearsFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(
      locale,
      sameDay ? { hour: 'numeric', minute: '2-digit' } : { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' },
    );
    clearsFormats.set(key, format);
  }
  return format;
}

/** "Clears at 5:30 PM" on the same local day, else "Clears Tue, May 12, 9:00 AM"; null without an expiry. */
export function statusClearsText(expiresAt: number | null, now: number, lang: LanguageCode | null | undefined, tx: Tx): string | null {
  if (expiresAt === null || !Number.isFinite(expiresAt)) return null;
  const a = new Date(expiresAt);
  const b = new Date(now);
  const locale = profileLocale(lang);
  if (a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()) {
    const when = clearsFormat(locale, true).format(expiresAt);
    return tx('Clears at {when}', { when });
  }
  const when = clearsFormat(locale, false).format(expiresAt);
  return tx('Clears {when}', { when });
}

/** "Status: 🎉 Launch day", with ", clears at …" when it runs out; null without an active status. */
export function statusLabel(user: StatusFields | null | undefined, now: number, lang: LanguageCode | null | undefined, tx: Tx): string | null {
  const status = activeStatus(user, now);
  if (status === null) return null;
  const clears = statusClearsText(status.expiresAt, now, lang, tx);
  return tx('Status') + ': ' + statusSummary(status) + (clears ? ', ' + clears.charAt(0).toLowerCase() + clears.slice(1) : '');
}

/** The longest wait a browser timer takes. */
const TIMER_MAX_MS = 2 ** 31 - 1;

/** How long until a status is redrawn after it ran out (50 ms past its expiry), or null when no timer can or need be set. */
export function expiryRedrawDelay(expiresAt: number | null, now: number): number | null {
  if (expiresAt === null) return null;
  const ahead = expiresAt - now;
  if (ahead < 1 || ahead > TIMER_MAX_MS) return null;
  return ahead + 50;
}
