import { useRef, useState } from 'react';
import { Link } from 'react-router';
import type { ApprovalDecision, NeedsYouItem, NeedsYouKind, NeedsYouPriority } from '../../../../../protocol/src/approvals';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { DATE_TIME, formatDateTime } from '../../../shared/format/intl-format';
import { errorText } from '../../../shared/i18n/translate';
import { phraseTable } from '../../../shared/i18n/phrase';
import { countedPhrase } from '../../../shared/i18n/plural';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { safeInAppPath, useNeedsYou } from '../api/needs-you-api';
import './needs-you.css';
import { LearnButton } from '../../../shared/learn/learn-button';

/** How the inbox decides an approval item (the approvals feature supplies it). */
export interface InboxDecider {
  canDecide: boolean;
  decide(targetId: string, decision: ApprovalDecision, note: string): Promise<void>;
}

/** The actions an item offers: an approval that only points at the approvals page offers "open" alone. */
export function itemActions(item: Pick<NeedsYouItem, 'kind' | 'link' | 'actions'>): string[] {
  if (item.kind === 'approval' && item.link === '/approvals') return ['open'];
  return Array.isArray(item.actions) ? item.actions : [];
}

const KIND_WORDS: Partial<Record<NeedsYouKind, string>> = phraseTable({
  approval: 'approval',
  task_review: 'task review',
  verification_failed: 'verification failed',
  stalled_goal: 'stalled goal',
  budget: 'budget',
});
const PRIORITY_WORDS: Partial<Record<NeedsYouPriority, string>> = phraseTable({ critical: 'critical', high: 'high', normal: 'normal' });

/** Refusals of a decision that have their own sentence: decided or expired meanwhile, or a secret-scoped approve. */
const DECISION_REFUSALS = new Set(['approval_decided', 'approval_expired', 'secret_scope_deny_only']);

/** A failed decision as the sentence the approvals page and the inbox show. */
export function decisionErrorText(error: unknown, lang: LanguageCode): string {
  const code = error instanceof Error ? error.message : null;
  return code !== null && DECISION_REFUSALS.has(code) ? errorText(code, lang) : errorMessage(error);
}

const NO_DECIDER: InboxDecider = { canDecide: false, decide: () => Promise.reject(new Error('unauthorized')) };

/** Everything waiting for a person, polled every 5 s. */
export function NeedsYouPage({ decider = NO_DECIDER, prompt = (q: string) => window.prompt(q) }: { decider?: InboxDecider; prompt?: (question: string) => string | null }) {
  const tx = useTx();
  const lang = useLanguage();
  const inbox = useNeedsYou();
  const [busyId, setBusyId] = useState<string | null>(null);
  const busy = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const items = inbox.data?.items ?? [];
  const counts = inbox.data?.counts ?? { total: 0, critical: 0, high: 0 };

  const decide = async (item: NeedsYouItem, decision: ApprovalDecision) => {
    if (!decider.canDecide || busy.current || item.kind !== 'approval') return;
    const note = prompt(tx('Optional note for this decision:'));
    if (note === null) return;
    busy.current = true;
    setBusyId(item.id);
    setError(null);
    try {
      await decider.decide(item.targetId, decision, note);
    } catch (err) {
      setError(decisionErrorText(err, lang));
    } finally {
      busy.current = false;
      setBusyId(null);
    }
  };

  const action = (item: NeedsYouItem, name: string) => {
    if (name === 'open' || name === 'preview') {
      const to = safeInAppPath(item.link);
      if (!to) return null;
      return (
        <Link key={name} className="tw-btn" to={to}>
          {name === 'open' ? tx('Open') : tx('Preview')}
        </Link>
      );
    }
    if ((name === 'approve' || name === 'deny') && decider.canDecide && item.kind === 'approval') {
      return (
        <button key={name} type="button" className={name === 'approve' ? 'tw-btn tw-btn-primary' : 'tw-btn'} disabled={busyId !== null} onClick={() => void decide(item, name)}>
          {name === 'approve' ? tx('Approve') : tx('Deny')}
        </button>
      );
    }
    return null;
  };

  return (
    <section className="tw-work-page tw-needs-you" aria-labelledby="needs-you-title">
      <header className="tw-page-head">
        <h1 id="needs-you-title">{tx('Needs your attention')}</h1>
        <span className="tw-muted">{tx(countedPhrase(lang, counts.total, { one: 'one\u0004{count} open', other: '{count} open' }), { count: counts.total })}</span>
        {counts.critical > 0 ? <span className="tw-needs-critical">{tx(countedPhrase(lang, counts.critical, { one: 'one\u0004{count} critical', other: '{count} critical' }), { count: counts.critical })}</span> : null}
        <LearnButton page="needs" />
      </header>
      <p className="tw-muted">
        {tx('Approval requests, results ready for review and blocked work collect here. Open an item to decide what happens next.')}
      </p>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      {inbox.isPending ? (
        <p className="tw-muted" role="status">
          {tx('Loading…')}
        </p>
      ) : inbox.isError && !inbox.data ? (
        <div className="tw-row">
          <p className="tw-alert" role="alert">
            {tx('Could not load the inbox.')}
          </p>
          <button type="button" className="tw-btn" onClick={() => void inbox.refetch()}>
            {tx('Retry')}
          </button>
        </div>
      ) : items.length === 0 ? (
        <p className="tw-muted">
          {tx('You are all caught up. When a bot asks for approval or a Board card is ready for review, it will appear here. Try Learn for an example.')}
        </p>
      ) : (
        <ul className="tw-needs-list" aria-label={tx('Needs you')}>
          {items.map((item) => (
            <li key={item.id} className={`tw-needs-item prio-${item.priority}`} aria-busy={busyId === item.id}>
              <span className={`tw-needs-mark ${item.priority === 'critical' || item.priority === 'high' ? item.priority : 'normal'}`} aria-hidden="true" />
              <div className="tw-needs-body">
                <strong dir="auto">{item.title}</strong>
                <span className="tw-tag">{tx(KIND_WORDS[item.kind] ?? item.kind.replace(/_/g, ' '))}</span>
                <span className="tw-tag">{tx(PRIORITY_WORDS[item.priority] ?? item.priority)}</span>
                <p className="tw-needs-detail" dir="auto">{cleanAgentText(item.detail ?? '')}</p>
                <p className="tw-muted tw-small">{formatDateTime(lang, item.createdAt, DATE_TIME)}</p>
                <div className="tw-row">{itemActions(item).map((name) => action(item, name))}</div>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
