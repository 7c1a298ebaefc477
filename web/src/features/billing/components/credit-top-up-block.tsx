import { TOPUP_PACKS } from '../../../../../protocol/src/billing';
import { Link } from 'react-router';
import { postTopUp } from '../api/billing-api';
import { canChange, totalCredit } from '../model/billing-state';
import { formatMicroUsd } from '../model/money';
import { topUpText, useBillingText } from '../model/texts';
import { useLanguage } from '../../../shared/i18n/hooks';
import { useBillingAction, useBillingStatus } from './use-billing';
import './billing.css';

export interface CreditTopUpBlockProps {
  /** Called when the block sends the user to the billing page (closes the panel around it). */
  onNavigate?: () => void;
}

/** The team's credit with its top-ups, where a feature ran out of credit. */
export function CreditTopUpBlock({ onNavigate }: CreditTopUpBlockProps) {
  const bt = useBillingText();
  const { teamId, query } = useBillingStatus();
  const action = useBillingAction();
  const status = query.data;
  if (!teamId || !status) return null;
  const allowed = canChange(status);
  return (
    <div className="tw-credit-block">
      <p>
        <strong>{bt('billing.teamCredit')}</strong> {formatMicroUsd(totalCredit(status))}
      </p>
      {allowed ? (
        <TopUpButtons busy={action.busy} onTopUp={(pack) => void action.run(`topup-${pack}`, () => postTopUp(teamId, pack))} />
      ) : (
        <p className="tw-muted">{bt('billing.adminsAddCredit')}</p>
      )}
      {action.error ? (
        <p className="tw-alert" role="alert">
          {bt(action.error)}
        </p>
      ) : null}
      <Link to="/settings/billing" onClick={() => onNavigate?.()}>
        {bt('billing.manage')}
      </Link>
    </div>
  );
}

export function TopUpButtons({ busy, disabled = false, onTopUp }: { busy: string | null; disabled?: boolean; onTopUp: (pack: (typeof TOPUP_PACKS)[number]) => void }) {
  const bt = useBillingText();
  const lang = useLanguage();
  return (
    <div className="tw-billing-actions">
      {TOPUP_PACKS.map((pack) => (
        <button key={pack} type="button" className="tw-btn" disabled={disabled || busy !== null} onClick={() => onTopUp(pack)}>
          {busy === `topup-${pack}` ? bt('billing.opening') : topUpText(lang, pack)}
        </button>
      ))}
    </div>
  );
}
