import { useEffect, useState, type ReactNode } from 'react';
import { useSearchParams } from 'react-router';
import type { BillingState, BillingStatus } from '../../../../../protocol/src/billing';
import { useLanguage } from '../../../shared/i18n/hooks';
import { t } from '../../../shared/i18n/translate';
import { postCheckout, postPortal, postTopUp } from '../api/billing-api';
import { canChange, offersPortal, offersSubscribe, STATE_TONES, totalCredit } from '../model/billing-state';
import { billingDate, daysUntil, formatMicroUsd } from '../model/money';
import { perSeatText, useBillingText } from '../model/texts';
import { TopUpButtons } from './credit-top-up-block';
import { PaymentHistory } from './payment-history';
import { useBillingAction, useBillingStatus, useTeamId } from './use-billing';
import './billing.css';
import { LearnButton } from '../../../shared/learn/learn-button';

/** After a checkout the status and history are read again this often, for this long. */
export const CHECKOUT_POLL_MS = 3000;
export const CHECKOUT_POLL_FOR_MS = 30_000;

const STATES: readonly BillingState[] = ['trialing', 'grace', 'expired', 'active', 'past_due'];

/** Polls while a checkout is being confirmed: from the return to the page, for 30 s, in the team it began in. */
function useCheckoutPolling(checkout: string | null, teamId: string | undefined): boolean {
  const [startTeam] = useState(() => (checkout === 'success' ? teamId : undefined));
  const [over, setOver] = useState(false);
  useEffect(() => {
    if (!startTeam) return;
    const timer = setTimeout(() => setOver(true), CHECKOUT_POLL_FOR_MS);
    return () => clearTimeout(timer);
  }, [startTeam]);
  return !!startTeam && startTeam === teamId && !over;
}

/** The team's plan, seats, dates, credit, top-ups and payments at "/settings/billing". */
export function BillingPage() {
  const bt = useBillingText();
  const lang = useLanguage();
  const [params] = useSearchParams();
  const checkout = params.get('checkout');
  const teamId = useTeamId();
  const polling = useCheckoutPolling(checkout, teamId);
  const { query } = useBillingStatus(polling ? CHECKOUT_POLL_MS : false);

  let body: ReactNode;
  if (!teamId) body = <p className="tw-muted">{bt('billing.noTeam')}</p>;
  else if (query.isPending)
    body = (
      <p className="tw-muted" role="status">
        {t(lang, 'ui.loading')}
      </p>
    );
  else if (query.isError)
    body = (
      <div className="tw-row">
        <p className="tw-alert" role="alert">
          {bt('billing.loadFailed')}
        </p>
        <button type="button" className="tw-btn" onClick={() => void query.refetch()}>
          {bt('billing.tryAgain')}
        </button>
      </div>
    );
  else if (query.data === null) body = <p className="tw-muted">{bt('billing.disabled')}</p>;
  else body = <BillingDetails teamId={teamId} status={query.data} polling={polling} />;

  return (
    <section className="tw-billing" aria-labelledby="billing-title">
      <header className="tw-billing-head">
        <h1 id="billing-title">{t(lang, 'ui.billing')}</h1>
        <LearnButton page="billing" />
      </header>
      <p className="tw-muted">{bt('billing.intro')}</p>
      {checkout === 'success' ? (
        <p className="tw-billing-note" role="status">
          {bt('billing.checkout.success')}
        </p>
      ) : checkout === 'cancel' ? (
        <p className="tw-billing-note" role="status">
          {bt('billing.checkout.cancel')}
        </p>
      ) : null}
      {body}
    </section>
  );
}

function BillingDetails({ teamId, status, polling }: { teamId: string; status: BillingStatus; polling: boolean }) {
  const bt = useBillingText();
  const lang = useLanguage();
  const action = useBillingAction();
  const [errorAt, setErrorAt] = useState<'plan' | 'credit'>('plan');
  const chat = status.chat;
  const allowed = canChange(status);
  const state = STATES.includes(chat.state) ? chat.state : null;
  const date = (iso: string | null | undefined) => billingDate(iso, lang, bt('billing.dateUnavailable'));
  const trialDays = daysUntil(chat.trialEndsAt);
  const botDays = daysUntil(status.bots?.trialEndsAt);
  const run = (where: 'plan' | 'credit', name: string, request: Parameters<typeof action.run>[1]) => {
    setErrorAt(where);
    void action.run(name, request);
  };
  const label = (name: string, text: string) => (action.busy === name ? bt('billing.opening') : text);
  const error = (where: 'plan' | 'credit') =>
    action.error && errorAt === where ? (
      <p className="tw-alert" role="alert">
        {bt(action.error)}
      </p>
    ) : null;

  return (
    <>
      <section className="tw-billing-section" aria-labelledby="billing-plan-title">
        <h2 id="billing-plan-title">{bt('billing.plan')}</h2>
        <p className="tw-row">
          <strong>{bt('billing.planName')}</strong>
          {state ? <span className={`tw-billing-badge tone-${STATE_TONES[state]}`}>{bt(`billing.state.${state}`)}</span> : null}
        </p>
        <dl>
          <dt>{formatMicroUsd(chat.seatPriceMicro)}</dt>
          <dd>{bt('billing.perPersonMonth')}</dd>
          <dt>{bt('billing.seats')}</dt>
          <dd>{bt.count('billing.people', chat.seats)}</dd>
          {chat.state === 'trialing' ? (
            <>
              <dt>{bt('billing.trialEnds')}</dt>
              <dd>
                {date(chat.trialEndsAt)}
                {trialDays !== null ? ` · ${bt.days('billing.daysLeft', trialDays)}` : ''}
              </dd>
            </>
          ) : null}
          {chat.state === 'active' && chat.renewsAt ? (
            <>
              <dt>{bt(chat.cancelAtPeriodEnd ? 'billing.ends' : 'billing.renews')}</dt>
              <dd>{date(chat.renewsAt)}</dd>
            </>
          ) : null}
        </dl>
        {chat.cancelAtPeriodEnd ? (
          <div className="tw-billing-note">
            <strong>{bt('billing.cancelScheduled')}</strong>
            <p>{bt('billing.cancelNote')}</p>
          </div>
        ) : null}
        {!allowed ? <p className="tw-muted">{bt('billing.adminsOnly')}</p> : null}
        <div className="tw-billing-actions">
          {offersSubscribe(status) ? (
            <button type="button" className="tw-btn tw-btn-primary" disabled={action.busy !== null} onClick={() => run('plan', 'subscribe', () => postCheckout(teamId, false))}>
              {label('subscribe', bt('billing.subscribe'))}
            </button>
          ) : null}
          {allowed && chat.state === 'trialing' ? (
            <button type="button" className="tw-btn" disabled={action.busy !== null} onClick={() => run('plan', 'startNow', () => postCheckout(teamId, true))}>
              {label('startNow', bt('billing.startNow'))}
            </button>
          ) : null}
          {offersPortal(status) ? (
            <button type="button" className="tw-btn" disabled={action.busy !== null} onClick={() => run('plan', 'portal', () => postPortal(teamId))}>
              {label('portal', bt('billing.manage'))}
            </button>
          ) : null}
        </div>
        {error('plan')}
      </section>

      <section className="tw-billing-section" aria-labelledby="billing-credit-title">
        <h2 id="billing-credit-title">{bt('billing.credit')}</h2>
        <dl>
          <dt>{bt('billing.included')}</dt>
          <dd>
            {formatMicroUsd(status.credit.includedMicro)} · {bt('billing.resets')} {date(status.credit.includedExpiresAt)}
          </dd>
          <dt>{bt('billing.topUpBalance')}</dt>
          <dd>{formatMicroUsd(status.credit.balanceMicro)}</dd>
          <dt>{bt('billing.total')}</dt>
          <dd data-testid="billing-total">{formatMicroUsd(totalCredit(status))}</dd>
        </dl>
        <p className="tw-muted">
          {perSeatText(lang, status.credit.perSeatMicro)}
        </p>
        {status.bots?.trialEndsAt ? (
          <p>
            {botDays === null ? bt('billing.botsTrialUnknown') : botDays === 0 ? bt('billing.botsTrialToday') : bt.days('billing.botsTrial', botDays)}{' '}
            {bt('billing.starterCreditAmount', { amount: formatMicroUsd(status.bots.trialGrantMicro) })}
          </p>
        ) : null}
        <h3 className="tw-small">{bt('billing.addCredit')}</h3>
        <TopUpButtons busy={action.busy} disabled={!allowed} onTopUp={(pack) => run('credit', `topup-${pack}`, () => postTopUp(teamId, pack))} />
        {error('credit')}
      </section>

      {allowed ? <PaymentHistory teamId={teamId} pollMs={polling ? CHECKOUT_POLL_MS : false} /> : null}
    </>
  );
}
