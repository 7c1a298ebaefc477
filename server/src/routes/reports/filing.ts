import type { FastifyInstance } from 'fastify';
import { Type } from 'typebox';
import { IdParams, Nullable } from '../../lib/schema.js';
import { REPORT_REASONS, requireModeration } from '../../services/moderation.js';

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
