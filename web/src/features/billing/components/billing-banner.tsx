import { Link } from 'react-router';
import { useMe } from '../../../shared/session/session-queries';
import { billingState } from '../model/billing-state';
import { useBillingText } from '../model/texts';
import { useBillingStatus } from './use-billing';
import './billing.css';

const KEYS = {
  expired: 'billing.banner.expired',
  grace: 'billing.banner.grace',
  pastDue: 'billing.banner.pastDue',
  trial: 'billing.banner.trial',
  bots: 'billing.banner.bots',
} as const;

/** The line above every screen when the team's plan or its bots' credit needs someone. */
export function BillingBanner() {
  const bt = useBillingText();
  const spectator = useMe().data?.spectator === true;
  const { query } = useBillingStatus();
  if (spectator || !query.data) return null;
  const banner = billingState(query.data);
  if (!banner) return null;
  return (
    <div className={`tw-billing-banner tone-${banner.tone}`} role="status">
      <span>{banner.kind !== 'trial' ? bt(KEYS[banner.kind]) : banner.days ? bt.days('billing.banner.trial', banner.days) : bt('billing.banner.trialToday')}</span>
      <Link to="/settings/billing">{bt('billing.banner.link')}</Link>
    </div>
  );
}
