import { useInfiniteQuery } from '@tanstack/react-query';
import type { Payment } from '../../../../../protocol/src/billing';
import { useLanguage } from '../../../shared/i18n/hooks';
import { billingHistoryQueryOptions } from '../api/billing-api';
import { receiptLinkAllowed } from '../model/links';
import { billingDate, formatMicroUsd } from '../model/money';
import { useBillingText } from '../model/texts';

/** The team's payments, newest first, a page at a time. */
export function PaymentHistory({ teamId, pollMs = false }: { teamId: string; pollMs?: number | false }) {
  const bt = useBillingText();
  const lang = useLanguage();
  const history = useInfiniteQuery(billingHistoryQueryOptions(teamId, true, pollMs));
  const items: Payment[] = history.data?.pages.flatMap((p) => p.items ?? []) ?? [];
  return (
    <section className="tw-billing-section" aria-labelledby="billing-history-title">
      <h2 id="billing-history-title">{bt('billing.history')}</h2>
      <p className="tw-muted">{bt('billing.historyHint')}</p>
      {history.isPending ? (
        <p className="tw-muted" role="status">
          {bt('billing.historyLoading')}
        </p>
      ) : history.isError && items.length === 0 ? (
        <div className="tw-row">
          <p className="tw-alert" role="alert">
            {bt('billing.historyFailed')}
          </p>
          <button type="button" className="tw-btn" onClick={() => void history.refetch()}>
            {bt('billing.tryAgain')}
          </button>
        </div>
      ) : items.length === 0 ? (
        <p className="tw-muted">{bt('billing.noPayments')}</p>
      ) : (
        <ul className="tw-billing-payments">
          {items.map((p) => (
            <li key={p.id}>
              <span>{bt(p.kind === 'subscription' ? 'billing.kind.subscription' : 'billing.kind.topup')}</span>
              <span className="tw-muted">{billingDate(p.paidAt, lang, bt('billing.dateUnavailable'))}</span>
              <span>
                {formatMicroUsd(p.amountMicro)} USD
              </span>
              {receiptLinkAllowed(p.receiptUrl) ? (
                <a href={p.receiptUrl} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer">
                  {bt('billing.invoice')}
                </a>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      {history.hasNextPage ? (
        <button type="button" className="tw-btn" disabled={history.isFetchingNextPage} onClick={() => void history.fetchNextPage()}>
          {history.isFetchingNextPage ? bt('billing.loadingMore') : bt('billing.morePayments')}
        </button>
      ) : null}
    </section>
  );
}
