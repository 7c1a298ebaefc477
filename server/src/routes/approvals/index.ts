import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { ApprovalDecisionAnswer, ApprovalsAnswer } from '@tidewren/protocol/src/approvals.js';
import { IdParams } from '../../lib/schema.js';
import { optionalText } from '../../lib/validate.js';
import { decideApproval, NOTE_MAX, pendingApprovals, toApproval } from '../../services/approvals.js';

const DecisionBody = Type.Object({
  decision: Type.Union([Type.Literal('approve'), Type.Literal('deny')]),
  note: Type.Optional(Type.String()),
});

/** The workspace's pending approval requests, and deciding one. */
const approvals: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member }, async (req): Promise<ApprovalsAnswer> => ({
    approvals: pendingApprovals(app, req.member.workspaceId).map(toApproval),
  }));

  app.post('/:id', { config: member, schema: { params: IdParams, body: DecisionBody } }, async (req): Promise<ApprovalDecisionAnswer> => {
    const note = optionalText(req.body.note, 'note', NOTE_MAX);
    return decideApproval(app, req.member, req.params.id, req.body.decision, note ? note : null);
  });
};

export default approvals;
