import { useEffect, useRef, useState } from 'react';
import './members.css';
import type { ReportReason } from '../../../../protocol/src/api';
import { useTx } from '../../shared/i18n/hooks';
import { Modal } from '../../shared/ui/modal';
import { sendReport, type ReportTarget } from './api/moderation-api';
import { moderationErrorText, REPORT_NOTE_MAX, REPORT_REASONS, reportNoteLength } from './moderation-texts';

/** Reporting a message or a member to the team's admins. */
export function ReportDialog({ target, onClose }: { target: ReportTarget; onClose: () => void }) {
  const tx = useTx();
  const [reason, setReason] = useState<ReportReason | null>(null);
  const [note, setNote] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const closeButton = useRef<HTMLButtonElement>(null);
  const length = reportNoteLength(note);
  const canSend = reason !== null && length <= REPORT_NOTE_MAX && !sending;

  useEffect(() => {
    if (sent) closeButton.current?.focus();
  }, [sent]);

  async function submit() {
    if (!canSend || reason === null) return;
    setSending(true);
    setError(null);
    try {
      await sendReport(target, reason, note);
      setSent(true);
    } catch (err) {
      setError(moderationErrorText(err instanceof Error ? err.message : null));
    } finally {
      setSending(false);
    }
  }

  const title = target.kind === 'message' ? tx("Report {name}'s message", { name: target.label }) : tx('Report {label}', { label: target.label });
  return (
    <Modal onClose={onClose} label={title} className="tw-report-dialog">
      {sent ? (
        <div>
          <h2>{tx('Report sent')}</h2>
          <p>{tx("Thanks. The team's admins will review it. The person you reported isn't told.")}</p>
          <button ref={closeButton} type="button" className="tw-btn tw-btn-primary" onClick={onClose}>
            {tx('Close')}
          </button>
        </div>
      ) : (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <h2>{title}</h2>
          <fieldset>
            <legend>{tx("What's wrong?")}</legend>
            {REPORT_REASONS.map((r) => (
              <label key={r.value} className="tw-radio">
                <input type="radio" name="report-reason" value={r.value} checked={reason === r.value} onChange={() => setReason(r.value)} />
                {tx(r.label)}
              </label>
            ))}
          </fieldset>
          <label className="tw-field">
            <span>
              {tx('More detail')} <span className="tw-muted">{tx('(optional)')}</span>
            </span>
            <textarea rows={3} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <div className={length > REPORT_NOTE_MAX ? 'tw-counter over' : 'tw-counter'}>
            {length}/{REPORT_NOTE_MAX}
          </div>
          {error ? (
            <div className="tw-alert" role="alert">
              {tx(error)}
            </div>
          ) : null}
          <div className="tw-row">
            <button type="button" className="tw-btn" onClick={onClose}>
              {tx('Cancel')}
            </button>
            <button type="submit" className="tw-btn tw-btn-primary" disabled={!canSend}>
              {sending ? tx('Sending…') : tx('Send report')}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
