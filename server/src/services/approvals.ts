import type { FastifyInstance } from 'fastify';
import { isSecretScoped, type Approval, type ApprovalDecidedEvent, type ApprovalDecision } from '@tidewren/protocol/src/approvals.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { iso, isoOrNull } from '../lib/time.js';
import { agentIdOf } from './agents.js';
import type { MemberPrincipal, MemberRow } from './principal.js';

/**
 * Approval requests: an agent asks, a person with write access approves or
 * denies with an optional note that goes back to the agent. A request whose
 * scope or action speaks of credentials can only be denied. A pending request
 * past its expiry leaves the list as expired the next time the workspace's
 * requests are looked at.
 */

export const NOTE_MAX = 2000;

export interface ApprovalRow {
  id: string;
  workspace_id: string;
  agent_member_id: string;
  scope: string;
  action: string;
  payload_json: string | null;
  status: 'pending' | 'approved' | 'denied' | 'expired';
  note: string | null;
  decided_by: string | null;
  decided_at: number | null;
  created_at: number;
  expires_at: number | null;
}

export type PendingRow = ApprovalRow & { agent_id: string | null; agent_name: string };

export function toApproval(r: ApprovalRow & { agent_id: string | null }): Approval {
  let payload: Record<string, unknown> | null = null;
  if (r.payload_json) {
    try {
      const v = JSON.parse(r.payload_json) as unknown;
      if (v && typeof v === 'object' && !Array.isArray(v)) payload = v as Record<string, unknown>;
    } catch {
      payload = null;
    }
  }
  return {
    id: r.id,
    agentId: r.agent_id ?? r.agent_member_id,
    scope: r.scope,
    action: r.action,
    payloadJson: payload,
    createdAt: iso(r.created_at),
    expiresAt: isoOrNull(r.expires_at),
  };
}

/** Marks the workspace's overdue requests expired and tells the members. */
export function expireDue(app: FastifyInstance, workspaceId: string): void {
  const now = app.clock();
  const due = app.db
    .prepare(
      `SELECT a.*, m.agent_id FROM approvals a LEFT JOIN members m ON m.id = a.agent_member_id
        WHERE a.workspace_id = ? AND a.status = 'pending' AND a.expires_at IS NOT NULL AND a.expires_at <= ?`,
    )
    .all(workspaceId, now) as (ApprovalRow & { agent_id: string | null })[];
  if (due.length === 0) return;
  const mark = app.db.prepare("UPDATE approvals SET status = 'expired', decided_at = ? WHERE id = ? AND status = 'pending'");
  app.db.transaction(() => due.forEach((r) => mark.run(now, r.id)))();
  for (const r of due) {
    const ev: ApprovalDecidedEvent = { type: 'approval.decided', approvalId: r.id, agentId: r.agent_id ?? r.agent_member_id, status: 'expired', note: null, decidedBy: null };
    app.hub.publish(ev, { workspaceId });
  }
}

/** The workspace's pending requests, oldest first, after expiring the overdue ones. */
export function pendingApprovals(app: FastifyInstance, workspaceId: string): PendingRow[] {
  expireDue(app, workspaceId);
  return app.db
    .prepare(
      `SELECT a.*, m.agent_id, m.name AS agent_name FROM approvals a JOIN members m ON m.id = a.agent_member_id
        WHERE a.workspace_id = ? AND a.status = 'pending' ORDER BY a.created_at, a.id`,
    )
    .all(workspaceId) as PendingRow[];
}

export interface ApprovalRequest {
  scope: string;
  action: string;
  payload?: Record<string, unknown> | null;
  /** Milliseconds from now until the request expires; none = it waits until decided. */
  expiresInMs?: number | null;
  /** When the request was made (the demo's history); now by default. */
  at?: number;
}

/** An agent asks for approval; the workspace's members are told with "approval.new". */
export function requestApproval(app: FastifyInstance, agent: MemberRow, input: ApprovalRequest): Approval {
  if (agent.kind !== 'agent') throw new Error('only agents ask for approval');
  const at = input.at ?? app.clock();
  const row: ApprovalRow = {
    id: newId('ap', 16),
    workspace_id: agent.workspace_id,
    agent_member_id: agent.id,
    scope: input.scope.slice(0, 200),
    action: input.action.slice(0, 2000),
    payload_json: input.payload ? JSON.stringify(input.payload) : null,
    status: 'pending',
    note: null,
    decided_by: null,
    decided_at: null,
    created_at: at,
    expires_at: input.expiresInMs == null ? null : at + input.expiresInMs,
  };
  app.db
    .prepare(
      `INSERT INTO approvals (id, workspace_id, agent_member_id, scope, action, payload_json, status, created_at, expires_at)
       VALUES (@id, @workspace_id, @agent_member_id, @scope, @action, @payload_json, 'pending', @created_at, @expires_at)`,
    )
    .run(row);
  const approval = toApproval({ ...row, agent_id: agentIdOf(agent) });
  app.hub.publish({ type: 'approval.new', approval }, { workspaceId: agent.workspace_id });
  return approval;
}

/**
 * Decides one pending request of the viewer's workspace. Refused: guests (403
 * guest_read_only), requests of another workspace (404), decided ones (409
 * approval_decided), expired ones (409 approval_expired), and approving a
 * secret-scoped request (403 secret_scope_deny_only). An approval is recorded
 * as an action the agent applied.
 */
export function decideApproval(app: FastifyInstance, who: MemberPrincipal, id: string, decision: ApprovalDecision, note: string | null) {
  if (who.member.role === 'guest') return fail(403, 'guest_read_only');
  const row = app.db
    .prepare('SELECT a.*, m.agent_id FROM approvals a LEFT JOIN members m ON m.id = a.agent_member_id WHERE a.id = ? AND a.workspace_id = ?')
    .get(id, who.workspaceId) as (ApprovalRow & { agent_id: string | null }) | undefined;
  if (!row) return fail(404, 'not_found');
  const now = app.clock();
  if (row.status === 'pending' && row.expires_at !== null && row.expires_at <= now) {
    expireDue(app, who.workspaceId);
    return fail(409, 'approval_expired');
  }
  if (row.status === 'expired') return fail(409, 'approval_expired');
  if (row.status !== 'pending') return fail(409, 'approval_decided');
  if (decision === 'approve' && isSecretScoped(row.scope, row.action)) return fail(403, 'secret_scope_deny_only');
  const status = decision === 'approve' ? 'approved' : 'denied';
  app.db.transaction(() => {
    app.db
      .prepare("UPDATE approvals SET status = ?, note = ?, decided_by = ?, decided_at = ? WHERE id = ? AND status = 'pending'")
      .run(status, note, who.member.id, now, id);
    if (status === 'approved') {
      app.db
        .prepare("INSERT INTO agent_actions (id, workspace_id, agent_member_id, approval_id, kind, summary, created_at) VALUES (?, ?, ?, ?, 'approved_action', ?, ?)")
        .run(newId('act'), row.workspace_id, row.agent_member_id, id, row.action.slice(0, 500), now);
    }
  })();
  const agentId = row.agent_id ?? row.agent_member_id;
  const ev: ApprovalDecidedEvent = { type: 'approval.decided', approvalId: id, agentId, status, note, decidedBy: who.member.id };
  app.hub.publish(ev, { workspaceId: who.workspaceId });
  return { id, status, note, decidedAt: iso(now) } as const;
}
