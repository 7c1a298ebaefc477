import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { Link } from 'react-router';
import type { Approval, ApprovalDecision } from '../../../../../protocol/src/approvals';
import { useLanguage } from '../../../shared/i18n/hooks';
import { DATE_TIME, formatDateTime } from '../../../shared/format/intl-format';
import { useIsSpectator } from '../../../shared/session/session-queries';
import { Avatar } from '../../../shared/ui/avatar';
import { useAgents, useCanManageBots } from '../../agents';
import { invalidateAfterDecision, NOTE_MAX, postDecision, useApprovals } from '../api/approvals-api';
import { isSecretScoped, refusal } from '../model/decisions';
import { approvalsTexts, fill } from '../model/texts';
import './approvals.css';
import { LearnButton } from '../../../shared/learn/learn-button';
import { decisionErrorText } from '../../needs-you';

/** The workspace's pending approval requests, decided one at a time with an optional note. */
export function ApprovalsPage() {
  const lang = useLanguage();
  const text = approvalsTexts(lang);
  const client = useQueryClient();
  const approvals = useApprovals();
  const agents = useAgents().data?.agents ?? [];
  const decider = useCanManageBots();
  const spectator = useIsSpectator();
  const [notes, setNotes] = useState<Record<string, string>>({});
  const [busyId, setBusyId] = useState<string | null>(null);
  const busy = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const list = approvals.data?.approvals ?? [];

  const decide = async (id: string, decision: ApprovalDecision) => {
    const request = list.find((a) => a.id === id);
    if (refusal(decider, busy.current, request, decision) !== null) return;
    busy.current = true;
    setBusyId(id);
    setError(null);
    try {
      await postDecision(id, decision, notes[id] ?? '');
      setNotes(({ [id]: _dropped, ...rest }) => rest);
      await invalidateAfterDecision(client);
    } catch (err) {
      setError(decisionErrorText(err, lang));
    } finally {
      busy.current = false;
      setBusyId(null);
    }
  };

  const row = (request: Approval) => {
    const agent = agents.find((a) => a.id === request.agentId);
    const secret = isSecretScoped(request.scope, request.action);
    const payload = request.payloadJson;
    const noteId = `approval-note-${request.id}`;
    return (
      <li key={request.id} className="tw-approval" aria-busy={busyId === request.id}>
        <div className="tw-approval-head">
          {agent ? (
            <Link to={`/agents/${encodeURIComponent(agent.id)}`} className="tw-approval-agent">
              <span aria-hidden="true">
                <Avatar name={agent.name} agent size="sm" />
              </span>
              <strong>{agent.name}</strong>
            </Link>
          ) : (
            <strong>{text.bot}</strong>
          )}
          <span className="tw-tag">{request.scope}</span>
        </div>
        <p className="tw-approval-action">{request.action}</p>
        {secret ? (
          <p className="tw-approval-secret" role="note">
            {text.secretNotice} <Link to="/workspaces">{text.openWorkspaces}</Link>
          </p>
        ) : null}
        {!spectator && payload && Object.keys(payload).length > 0 ? (
          <details>
            <summary>{text.details}</summary>
            <pre className="tw-code">{JSON.stringify(payload, null, 2)}</pre>
          </details>
        ) : null}
        <p className="tw-muted tw-small">
          {formatDateTime(lang, request.createdAt, DATE_TIME)}
          {request.expiresAt ? ` · ${fill(text.expires, { time: formatDateTime(lang, request.expiresAt, DATE_TIME) })}` : null}
        </p>
        {decider ? (
          <div className="tw-approval-decide">
            <label htmlFor={noteId}>{text.noteLabel}</label>
            <textarea
              id={noteId}
              rows={2}
              maxLength={NOTE_MAX}
              placeholder={text.notePlaceholder}
              value={notes[request.id] ?? ''}
              disabled={busyId !== null}
              onChange={(e) => {
                const value = e.target.value.slice(0, NOTE_MAX);
                setNotes((n) => ({ ...n, [request.id]: value }));
              }}
            />
            <div className="tw-row">
              {!secret ? (
                <button type="button" className="tw-btn tw-btn-primary" disabled={busyId !== null} onClick={() => void decide(request.id, 'approve')}>
                  {text.approve}
                </button>
              ) : null}
              <button type="button" className="tw-btn" disabled={busyId !== null} onClick={() => void decide(request.id, 'deny')}>
                {text.deny}
              </button>
            </div>
          </div>
        ) : null}
      </li>
    );
  };

  return (
    <section className="tw-work-page tw-approvals" aria-labelledby="approvals-title">
      <header className="tw-page-head">
        <h1 id="approvals-title">{text.title}</h1>
        <span className="tw-muted">{fill(text.pending, { n: list.length })}</span>
        <LearnButton page="approvals" />
      </header>
      <p className="tw-muted">{text.intro}</p>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      {approvals.isPending ? (
        <p className="tw-muted" role="status">
          {text.loading}
        </p>
      ) : approvals.isError && !approvals.data ? (
        <div className="tw-row">
          <p className="tw-alert" role="alert">
            {text.failed}
          </p>
          <button type="button" className="tw-btn" onClick={() => void approvals.refetch()}>
            {text.retry}
          </button>
        </div>
      ) : list.length === 0 ? (
        <p className="tw-muted">{text.empty}</p>
      ) : (
        <ul className="tw-approval-list" aria-label={text.requests}>
          {list.map(row)}
        </ul>
      )}
    </section>
  );
}
