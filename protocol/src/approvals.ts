// Approval requests of agents and the "Needs you" inbox.

/**
 * An approval whose scope or action speaks of credentials can only be denied
 * (tested case-insensitively against the scope, a space and the action); the
 * bot's service connections are configured in the bot workspaces instead.
 */
export const SECRET_SCOPE_PATTERN = /credential|token|api.?key|secret|password|passphrase|access.?key/i;

export function isSecretScoped(scope: string, action: string): boolean {
  return SECRET_SCOPE_PATTERN.test(`${scope} ${action}`);
}

/** A pending approval request (GET "/approvals" lists only pending ones). */
export interface Approval {
  /** "ap_" and 16 lower-case letters or digits. */
  id: string;
  agentId: string;
  scope: string;
  action: string;
  payloadJson: Record<string, unknown> | null;
  createdAt: string;
  expiresAt: string | null;
}

export interface ApprovalsAnswer {
  approvals: Approval[];
}

export type ApprovalDecision = 'approve' | 'deny';

/** POST "/approvals/{id}". `note` is at most 2000 characters; blank counts as none. */
export interface ApprovalDecisionBody {
  decision: ApprovalDecision;
  note?: string;
}

export interface ApprovalDecisionAnswer {
  id: string;
  status: 'approved' | 'denied';
  note: string | null;
  decidedAt: string;
}

export const NEEDS_YOU_KINDS = ['approval', 'task_review', 'verification_failed', 'stalled_goal', 'budget'] as const;
export type NeedsYouKind = (typeof NEEDS_YOU_KINDS)[number];
export type NeedsYouPriority = 'critical' | 'high' | 'normal';

export interface NeedsYouItem {
  id: string;
  kind: NeedsYouKind;
  priority: NeedsYouPriority;
  title: string;
  detail: string;
  createdAt: string;
  /** An in-app path: begins with "/" and never with "//". */
  link: string;
  actions: string[];
  /** For approval items the request's id; otherwise the id of the underlying thing. */
  targetId: string;
}

/** GET "/needs-you": critical first, then high, then normal; newest first within a priority. */
export interface NeedsYouAnswer {
  items: NeedsYouItem[];
}

// The events are type aliases rather than interfaces, so that they pass wherever any event may go.

/** An agent asked for approval; the workspace's members receive it. */
export type ApprovalNewEvent = {
  type: 'approval.new';
  approval: Approval;
};

/** A request left the pending list: decided by a person, or expired. */
export type ApprovalDecidedEvent = {
  type: 'approval.decided';
  approvalId: string;
  agentId: string;
  status: 'approved' | 'denied' | 'expired';
  note: string | null;
  decidedBy: string | null;
};
