import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { InvitationAnswer } from '@tidewren/protocol/src/account.js';
import { invitationOrNotFound, isTeamMember, maskEmail, requireInviteLinks, requireOpen } from '../../services/invites.js';
import { findPrincipal } from '../../services/principal.js';

const TokenParams = Type.Object({ token: Type.String() });

/**
 * What an invitation's page reads: the invitation as its viewer sees it (signed in or not). Joining by it is
 * under "/auth".
 */
const invite: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('/:token', { config: { auth: 'none' }, schema: { params: TokenParams } }, async (req): Promise<InvitationAnswer> => {
    const inv = invitationOrNotFound(app, req.params.token);
    const p = findPrincipal(app.db, req, app.clock());
    const viewer = p && p !== 'invalid' ? p.user : null;
    const alreadyMember = viewer ? isTeamMember(app, inv.row.workspace_id, viewer.id) : false;
    // A member may always be shown the way into the team; anyone else only an open invitation.
    if (!alreadyMember) {
      requireOpen(inv, app.clock());
      if (inv.kind === 'link') requireInviteLinks(app);
    }
    const ws = app.db.prepare('SELECT id, name, handle FROM workspaces WHERE id = ?').get(inv.row.workspace_id) as
      | { id: string; name: string; handle: string }
      | undefined;
    const emailMatches = !!viewer && inv.kind === 'email' && inv.row.email.toLowerCase() === viewer.email.toLowerCase();
    return {
      kind: inv.kind,
      workspace: ws ? { id: ws.id, name: ws.name, handle: ws.handle } : null,
      emailHint: inv.kind === 'email' ? (emailMatches ? inv.row.email : maskEmail(inv.row.email)) : null,
      viewer: viewer ? { email: viewer.email, alreadyMember, emailMatches } : null,
    };
  });
};

export default invite;
