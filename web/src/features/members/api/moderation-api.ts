// The moderation calls: reporting a message or a member, an admin's resolution of a report, and blocking.
import type { ReportReason } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export interface ReportTarget {
  kind: 'message' | 'member';
  id: string;
  /** The member's name, or the name of the message's author. */
  label: string;
}

export function sendReport(target: ReportTarget, reason: ReportReason, note: string): Promise<unknown> {
  const base = target.kind === 'message' ? '/messages/' : '/members/';
  return api.post(`${base}${encodeURIComponent(target.id)}/report`, { reason, note: note.trim() });
}

export function resolveReport(reportId: string, action: string): Promise<unknown> {
  return api.post(`/reports/${encodeURIComponent(reportId)}/resolve`, { action });
}

export function blockMember(memberId: string): Promise<unknown> {
  return api.post('/blocks', { memberId });
}

export function unblockMember(memberId: string): Promise<unknown> {
  return api.del(`/blocks/${encodeURIComponent(memberId)}`);
}
