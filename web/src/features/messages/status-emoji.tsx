// A person's status where names are listed: only while it has not expired.
import type { LanguageCode } from '../../shared/i18n/languages';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { activeStatus } from '../members';

export interface StatusFields {
  statusEmoji?: string | null;
  statusText?: string | null;
  statusExpiresAt?: string | null;
}

type Tx = (phrase: string, values?: Record<string, string>) => string;

function locale(lang: LanguageCode | null | undefined): string | undefined {
  if (!lang) return undefined;
  return lang === 'en' ? 'en-US' : lang;
}

/** When an active status clears: "Clears at 17:30" on the same local day, else with the day. Null without an expiry. */
export function statusClearsText(status: StatusFields, now: number, lang: LanguageCode | null | undefined, tx: Tx): string | null {
  const until = status.statusExpiresAt ? Date.parse(status.statusExpiresAt) : NaN;
  if (!Number.isFinite(until)) return null;
  const when = clearsWhen(until, now, lang);
  return when.sameDay ? tx('Clears at {when}', { when: when.text }) : tx('Clears {when}', { when: when.text });
}

/** When a status clears: the time alone on the same day, else the day and time. */
function clearsWhen(until: number, now: number, lang: LanguageCode | null | undefined): { sameDay: boolean; text: string } {
  const a = new Date(until);
  const b = new Date(now);
  const sameDay = a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  const format: Intl.DateTimeFormatOptions = sameDay
    ? { hour: 'numeric', minute: '2-digit' }
    : { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' };
  return { sameDay, text: new Intl.DateTimeFormat(locale(lang), format).format(until) };
}

/** "Status: 🎉 Launch day", and ", clears at …" when it expires; null without an active status. */
export function statusLabel(status: StatusFields, now: number, lang: LanguageCode | null | undefined, tx: Tx): string | null {
  const text = activeStatus(status, now);
  if (text === null) return null;
  const until = status.statusExpiresAt ? Date.parse(status.statusExpiresAt) : NaN;
  if (!Number.isFinite(until)) return tx('Status: {status}', { status: text });
  const when = clearsWhen(until, now, lang);
  return when.sameDay
    ? tx('Status: {status}, clears at {when}', { status: text, when: when.text })
    : tx('Status: {status}, clears {when}', { status: text, when: when.text });
}

/** The emoji of an active status, titled with the status label; nothing otherwise. */
export function ActiveStatusEmoji({ status }: { status: StatusFields | null | undefined }) {
  const tx = useTx();
  const lang = useLanguage();
  if (!status) return null;
  const now = Date.now();
  const label = statusLabel(status, now, lang, tx);
  const emoji = typeof status.statusEmoji === 'string' ? status.statusEmoji.trim() : '';
  if (label === null || emoji === '') return null;
  return (
    <span className="status-emoji" title={label}>
      {emoji}
    </span>
  );
}

/** Emoji, text and when it clears, of an active status; nothing otherwise. */
export function ActiveStatusLine({ status }: { status: StatusFields | null | undefined }) {
  const tx = useTx();
  const lang = useLanguage();
  if (!status) return null;
  const now = Date.now();
  const text = activeStatus(status, now);
  if (text === null) return null;
  const clears = statusClearsText(status, now, lang, tx);
  return (
    <div className="hc-status">
      {text}
      {clears ? <span className="hc-status-clears"> · {clears}</span> : null}
    </div>
  );
}
