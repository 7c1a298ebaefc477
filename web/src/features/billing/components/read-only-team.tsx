// Whether the current team may still be written to, and what the page says where it may not.
import { Link } from 'react-router';
import { useBillingText } from '../model/texts';
import { useBillingStatus } from './use-billing';

/** True while the current team's plan is over: the server refuses its members' writes until someone subscribes. */
export function useTeamReadOnly(): boolean {
  return useBillingStatus().query.data?.chat.state === 'expired';
}

/** The reason a read-only team takes no messages, with the way to its billing page. */
export function ReadOnlyTeamNotice() {
  const bt = useBillingText();
  return (
    <>
      {bt('billing.banner.expired')} <Link to="/settings/billing">{bt('billing.banner.link')}</Link>
    </>
  );
}
