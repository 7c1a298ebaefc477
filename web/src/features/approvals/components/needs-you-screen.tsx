import { useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import type { ApprovalDecision } from '../../../../../protocol/src/approvals';
import { useCanManageBots } from '../../agents';
import { NeedsYouPage, type InboxDecider } from '../../needs-you';
import { approvalsQueryOptions, invalidateAfterDecision, postDecision } from '../api/approvals-api';
import { refusal } from '../model/decisions';

/**
 * Decisions taken from the inbox. Inbox items carry no scope or action, so the
 * request is looked up in the pending list first: one that is gone or speaks
 * of credentials is never approved from here.
 */
export function useInboxDecider(): InboxDecider {
  const client = useQueryClient();
  const canDecide = useCanManageBots();
  return useMemo(
    () => ({
      canDecide,
      async decide(targetId: string, decision: ApprovalDecision, note: string) {
        const pending = await client.fetchQuery(approvalsQueryOptions());
        const request = pending.approvals.find((a) => a.id === targetId);
        const refused = refusal(canDecide, false, request, decision);
        if (refused === 'gone') throw new Error('not_found');
        if (refused === 'secret') throw new Error('secret_scope_deny_only');
        if (refused !== null) throw new Error('unauthorized');
        await postDecision(targetId, decision, note);
        await invalidateAfterDecision(client, 'needs-you');
      },
    }),
    [client, canDecide],
  );
}

/** The inbox route: the inbox page deciding through the approvals. */
export function NeedsYouScreen() {
  return <NeedsYouPage decider={useInboxDecider()} />;
}
