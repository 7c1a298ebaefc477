// The current team's billing status and the one-at-a-time payment actions.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useRef, useState } from 'react';
import type { BillingUrl } from '../../../../../protocol/src/billing';
import { useMe } from '../../../shared/session/session-queries';
import { billingStatusQueryOptions } from '../api/billing-api';
import { billingActionError } from '../model/action-error';
import { billingUrlAllowed, openBillingUrl } from '../model/links';

/** The current workspace's id, when there is one. */
export function useTeamId(): string | undefined {
  const id = useMe().data?.workspaceId;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

export function useBillingStatus(pollMs: number | false = false) {
  const teamId = useTeamId();
  return { teamId, query: useQuery(billingStatusQueryOptions(teamId, pollMs)) };
}

export interface BillingAction {
  /** The action in flight, by name. */
  busy: string | null;
  /** The billing-table key of the last failure. */
  error: string | null;
  run: (name: string, request: () => Promise<BillingUrl>) => Promise<void>;
}

/** Runs one payment request at a time and opens the address it answers. */
export function useBillingAction(): BillingAction {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const inFlight = useRef(false);
  const run = useCallback(async (name: string, request: () => Promise<BillingUrl>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(name);
    setError(null);
    try {
      const url = (await request())?.url;
      if (!billingUrlAllowed(url)) setError('billing.err.default');
      // Neither the system's browser nor the page could go there: say so, and leave the screen as it is.
      else if (!(await openBillingUrl(url))) setError('billing.err.open');
    } catch (err) {
      setError(billingActionError(err));
    } finally {
      inFlight.current = false;
      setBusy(null);
    }
  }, []);
  return { busy, error, run };
}
