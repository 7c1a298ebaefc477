import type { LanguageCode } from '../../shared/i18n/languages';
import { translateText } from '../../shared/i18n/translate';
import { formatTimeAgo } from '../../shared/format/intl-format';

function locale(lang: string | null | undefined): string | undefined {
  if (!lang) return undefined;
  return lang === 'en' ? 'en-US' : lang;
}

// Making a date formatter costs far more than using one: one per locale and
// style, made on first use.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(loc: string | undefined, style: 'time' | 'day' | 'date' | 'dateYear'): Intl.DateTimeFormat {
  const key = `${loc ?? ''}|${style}`;
  let f = formatters.get(key);
  if (!f) {
    const options: Intl.DateTimeFormatOptions =
      style === 'time'
        ? { hour: '2-digit', minute: '2-digit' }
        : style === 'day'
          ? { weekday: 'short', month: 'short', day: 'numeric' }
          : style === 'date'
            ? { month: 'short', day: 'numeric' }
            : { month: 'short', day: 'numeric', year: 'numeric' };
    f = new Intl.DateTimeFormat(loc, options);
    formatters.set(key, f);
  }
  return f;
}

/** Whole calendar days between two local dates (later minus earlier). */
export function calendarDays(from: number, to: number): number {
  const a = new Date(from);
  const b = new Date(to);
  const da = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const db = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((db - da) / 86_400_000);
}

export function formatMessageTime(ms: number, now: number, lang?: LanguageCode | null): string {
  if (!Number.isFinite(ms)) return '';
  const days = calendarDays(ms, now);
  const loc = locale(lang);
    if (days <= 0) return formatter(loc, 'time').format(ms);
  if (days <= 6) return formatTimeAgo(lang ?? 'en', days, 'day');
  const sameYear = new Date(ms).getFullYear() === new Date(now).getFullYear();
  return formatter(loc, sameYear ? 'date' : 'dateYear').format(ms);
}

export function dayLabel(ms: number, now: number, lang?: LanguageCode | null): string {
  const days = calendarDays(ms, now);
  if (days === 0) return lang ? translateText(lang, 'Today') : 'Today';
  if (days === 1) return lang ? translateText(lang, 'Yesterday') : 'Yesterday';
  return formatter(locale(lang), 'day').format(ms);
}
