// A person's status where people are shown: the emoji beside a name, or the
// whole line in cards and panels. Both disappear by themselves when it runs out.
import { useEffect, useReducer } from 'react';
import { useLanguage, useTx } from '../i18n/hooks';
import { activeStatus, expiryRedrawDelay, statusClearsText, statusLabel, statusSummary, type StatusFields } from './status-model';

/** Redraws the caller once, just after the given expiry has passed. */
export function useStatusExpiry(expiresAtIso: string | null | undefined): void {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const until = expiresAtIso ? Date.parse(expiresAtIso) : NaN;
    const delay = expiryRedrawDelay(Number.isFinite(until) ? until : null, Date.now());
    if (delay === null) return;
    const timer = setTimeout(redraw, delay);
    return () => clearTimeout(timer);
  }, [expiresAtIso]);
}

/** The emoji of an active status, titled with the status label; nothing otherwise. */
export function StatusEmoji({ status }: { status: StatusFields | null | undefined }) {
  const tx = useTx();
  const lang = useLanguage();
  useStatusExpiry(status?.statusExpiresAt);
  const now = Date.now();
  const active = activeStatus(status, now);
  if (active === null || active.emoji === null) return null;
  return (
    <span className="status-emoji" title={statusLabel(status, now, lang, tx) ?? undefined}>
      {active.emoji}
    </span>
  );
}

/** Emoji, text and when it clears, of an active status; nothing otherwise. */
export function StatusLine({
  status,
  className = 'hc-status',
  as: Tag = 'span',
}: {
  status: StatusFields | null | undefined;
  className?: string;
  /** A line of its own (div) or within a line of text (span). */
  as?: 'span' | 'div';
}) {
  const tx = useTx();
  const lang = useLanguage();
  useStatusExpiry(status?.statusExpiresAt);
  const now = Date.now();
  const active = activeStatus(status, now);
  if (active === null) return null;
  const clears = statusClearsText(active.expiresAt, now, lang, tx);
  return (
    <Tag className={className}>
      {statusSummary(active)}
      {clears ? <span className="hc-status-clears"> · {clears}</span> : null}
    </Tag>
  );
}
