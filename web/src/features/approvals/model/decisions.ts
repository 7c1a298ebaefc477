// Who may decide, and which decisions are allowed for a request.
import { isSecretScoped, SECRET_SCOPE_PATTERN, type Approval, type ApprovalDecision } from '../../../../../protocol/src/approvals';

export { isSecretScoped, SECRET_SCOPE_PATTERN };

/** Why a decision is refused, or null when it may be sent. */
export function refusal(
  decider: boolean,
  busy: boolean,
  request: Pick<Approval, 'scope' | 'action'> | undefined,
  decision: ApprovalDecision,
): 'not_decider' | 'busy' | 'gone' | 'secret' | null {
  if (!decider) return 'not_decider';
  if (busy) return 'busy';
  if (!request) return 'gone';
  // Credentials never pass through this path: such a request can only be denied, however it is asked.
  if (decision === 'approve' && isSecretScoped(request.scope, request.action)) return 'secret';
  return null;
}
