import type { FastifyInstance } from 'fastify';
import { Type } from 'typebox';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { IdParams, Nullable } from '../lib/schema.js';
import { isWorkspaceAdmin } from './access.js';
import { authConfig } from './auth-config.js';
import type { MemberPrincipal } from './principal.js';

export const REPORT_REASONS = ['spam', 'harassment', 'inappropriate', 'other'] as const;
/** A report's note, in characters, after trimming. */
export const NOTE_MAX = 500;

/** In test mode moderation can be switched off; its endpoints then answer 404 as a server without it would. */
export function requireModeration(app: FastifyInstance): void {
  if (!app.controls.moderation) fail(404, 'not_found');
}

/** Moderators (workspace admins when the policy is "moderated") may remove others' messages. */
export function canModerate(app: FastifyInstance, who: MemberPrincipal): boolean {
  return authConfig(app).memberPolicy === 'moderated' && isWorkspaceAdmin(who);
}

/** A report's note trimmed; too long a note makes the report invalid. */
export function reportNote(note: string | null | undefined): string {
  const n = note == null ? '' : note.trim();
  if ([...n].length > NOTE_MAX) fail(400, 'invalid_report');
  return n;
}

export function storeReport(
  app: FastifyInstance,
  who: MemberPrincipal,
  kind: 'message' | 'member',
  targetId: string,
  targetName: string,
  snapshot: unknown,
  input: { reason: string; note: string },
): void {
  app.db
    .prepare(
      `INSERT INTO reports (id, workspace_id, reporter_member_id, target_kind, target_id, target_name, reason, note, snapshot_json, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(newId('r'), who.workspaceId, who.member.id, kind, targetId, targetName, input.reason, input.note, JSON.stringify(snapshot), app.clock());
}

const ReportBody = Type.Object({
  reason: Type.Union(REPORT_REASONS.map((r) => Type.Literal(r))),
  note: Type.Optional(Nullable(Type.String())),
});

/**
 * The options of a route that files a report on the thing its path names ("/{id}/report" of a message or a
 * member): a member's request, a reason the queue knows (else `invalid_report`), and, with moderation switched
 * off in test mode, 404 before anything else is looked at.
 */
export function filingOptions(app: FastifyInstance) {
  return {
    config: { auth: 'member', invalidCodes: { reason: 'invalid_report' } },
    onRequest: async () => requireModeration(app),
    schema: { params: IdParams, body: ReportBody },
  } as const;
}
