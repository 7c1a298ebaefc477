import { useQuery, useQueryClient } from '@tanstack/react-query';
import './members.css';
import { useState } from 'react';
import type { Report } from '../../../../protocol/src/api';
import { ApiError } from '../../shared/api/api-client';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import type { LanguageCode } from '../../shared/i18n/languages';
import { DATE_TIME, formatDateTime } from '../../shared/format/intl-format';
import { resolveReport } from './api/moderation-api';
import { reportsKeys, reportsQueryOptions, type ReportStatus } from './api/reports-query';
import { moderationErrorText, REPORT_REASONS, resolutionLabel } from './moderation-texts';

type Action = 'remove_message' | 'handled' | 'dismiss';

function when(text: string | null | undefined, lang: LanguageCode): string {
  return text ? formatDateTime(lang, text, DATE_TIME) : '';
}

function ReportItem({ report, busy, onResolve }: { report: Report; busy: boolean; onResolve: (action: Action) => void }) {
  const tx = useTx();
  const lang = useLanguage();
  const reason = REPORT_REASONS.find((r) => r.value === report.reason);
  const snap = (report.snapshot ?? {}) as Record<string, unknown>;
  const reporter = report.reporter?.name || tx('Someone');
  const target = report.targetName || (typeof snap.name === 'string' && snap.name) || tx('a member');
  const isMessage = report.targetKind === 'message';
  const channel = typeof snap.conversationName === 'string' && snap.conversationName ? snap.conversationName : null;
  const values = { reporter, target, channel };
  // One whole sentence per case, so a language can order the reporter, the target and the place its own way.
  const sentence = !isMessage
    ? tx('{reporter} reported the profile of {target}', values)
    : snap.conversationKind === 'dm'
      ? tx('{reporter} reported a message by {target} in a direct message', values)
      : channel
        ? tx('{reporter} reported a message by {target} in #{channel}', values)
        : tx('{reporter} reported a message by {target}', values);
  return (
    <li className="tw-report">
      <div className="tw-report-head">
        <strong>{reason ? tx(reason.label) : report.reason}</strong> <span className="tw-muted">{when(report.createdAt, lang)}</span>
      </div>
      <p>{sentence}</p>
      {isMessage ? (
        <blockquote>{typeof snap.text === 'string' && snap.text !== '' ? snap.text : tx('(empty)')}</blockquote>
      ) : (
        <p className="tw-muted">
          {snap.statusEmoji || snap.statusText
            ? [snap.statusEmoji, snap.statusText].filter((v) => typeof v === 'string' && v).join(' ')
            : snap.avatarUrl
              ? tx('Profile photo')
              : tx('No status set')}
        </p>
      )}
      {report.note ? <p className="tw-report-note">“{report.note}”</p> : null}
      {report.status === 'open' ? (
        <div className="tw-row">
          {isMessage ? (
            <button type="button" className="tw-btn" disabled={busy} onClick={() => onResolve('remove_message')}>
              {tx('Remove message')}
            </button>
          ) : null}
          <button type="button" className="tw-btn" disabled={busy} onClick={() => onResolve('handled')}>
            {tx('Mark handled')}
          </button>
          <button type="button" className="tw-btn" disabled={busy} onClick={() => onResolve('dismiss')}>
            {tx('Dismiss')}
          </button>
        </div>
      ) : (
        <p className="tw-muted">
          {tx(resolutionLabel(report.resolution))}
          {report.resolvedAt ? ` · ${when(report.resolvedAt, lang)}` : ''}
        </p>
      )}
    </li>
  );
}

/** The admins' queue of reports, open and handled. */
export function ReportsPage() {
  const tx = useTx();
  const qc = useQueryClient();
  const [status, setStatus] = useState<ReportStatus>('open');
  const [resolving, setResolving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const list = useQuery(reportsQueryOptions(status));

  async function resolve(report: Report, action: Action) {
    setResolving(true);
    setError(null);
    try {
      await resolveReport(report.id, action);
    } catch (err) {
      setError(moderationErrorText(err instanceof Error ? err.message : null));
    } finally {
      setResolving(false);
      await qc.invalidateQueries({ queryKey: reportsKeys.all });
    }
  }

  const forbidden = list.error instanceof ApiError && list.error.status === 403;
  const reports = list.data?.reports ?? [];
  return (
    <section className="tw-reports-page">
      <h1>{tx('Reports')}</h1>
      <p className="tw-muted">{tx('What people in this team reported. Reporters are visible to admins only; the person reported is never told.')}</p>
      {forbidden ? (
        <p>{tx('Only team admins can review reports.')}</p>
      ) : (
        <>
          <div role="tablist" aria-label={tx('Report status')} className="tw-tabs">
            {(['open', 'closed'] as const).map((s) => (
              <button key={s} type="button" role="tab" aria-selected={status === s} onClick={() => setStatus(s)}>
                {s === 'open' ? tx('state\u0004Open') : tx('Handled')}
              </button>
            ))}
          </div>
          {error ? (
            <div className="tw-alert" role="alert">
              {tx(error)}
            </div>
          ) : null}
          {list.isLoading ? (
            <p className="tw-muted">{tx('Loading…')}</p>
          ) : reports.length === 0 ? (
            <p className="tw-muted">{status === 'open' ? tx('Nothing to review.') : tx('Nothing handled yet.')}</p>
          ) : (
            <ul className="tw-report-list">
              {reports.map((r) => (
                <ReportItem key={r.id} report={r} busy={resolving} onResolve={(a) => void resolve(r, a)} />
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
