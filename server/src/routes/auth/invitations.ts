import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { SignupAnswer } from '@tidewren/protocol/src/api.js';
import type {
  EmailInviteAnswer,
  InviteLinkCreated,
  InviteLinkList,
  PendingInviteList,
} from '@tidewren/protocol/src/account.js';
import { fail, invalid } from '../../lib/errors.js';
import { publicOrigin } from '../../lib/origin.js';
import { IdParams, Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { EMAIL_PATTERN, text } from '../../lib/validate.js';
import { createUser, HANDLE, sendVerification, sessionKindOf, startSession } from '../../services/accounts.js';
import {
  createInviteLink,
  findInvitation,
  invitationOrNotFound,
  inviteByEmail,
  inviteUrl,
  invitationState,
  isTeamMember,
  markAccepted,
  requireInviteLinks,
  requireOpen,
  resendInvite,
  type EmailInviteRow,
  type Invitation,
} from '../../services/invites.js';
import type { MemberPrincipal, UserRow } from '../../services/principal.js';
import { joinWorkspace } from '../../services/workspaces.js';

const TokenBody = Type.Object({ token: Type.String() });
const EmailBody = Type.Object({ email: Type.String() });
// Texts are trimmed and measured in code; the schema checks that they are texts.
const AcceptBody = Type.Object({
  token: Type.String(),
  email: Type.String(),
  name: Type.String(),
  handle: Type.String(),
  password: Type.String(),
  session: Type.Optional(Type.Unknown()),
});

const EmailInviteSchema = Type.Object({ inviteUrl: Type.String(), emailSent: Type.Boolean() });
type _emailInvite = Assert<Exactly<typeof EmailInviteSchema, EmailInviteAnswer>>;
const InviteLinkCreatedSchema = Type.Object({ inviteLinkId: Type.String(), inviteUrl: Type.String(), expiresAt: Type.String() });
type _linkCreated = Assert<Exactly<typeof InviteLinkCreatedSchema, InviteLinkCreated>>;
const InviteLinkListSchema = Type.Object({
  links: Type.Array(Type.Object({ id: Type.String(), expiresAt: Type.String(), revokedAt: Nullable(Type.String()) })),
});
type _linkList = Assert<Exactly<typeof InviteLinkListSchema, InviteLinkList>>;
const PendingInviteListSchema = Type.Object({
  invites: Type.Array(Type.Object({ id: Type.String(), email: Type.String(), createdAt: Type.String(), expiresAt: Type.String() })),
});
type _pending = Assert<Exactly<typeof PendingInviteListSchema, PendingInviteList>>;


function email(v: string): string {
  const e = v.trim().toLowerCase();
  if (e.length > 254 || !EMAIL_PATTERN.test(e)) invalid('email');
  return e;
}

/**
 * Invitations under "/auth": shared links and one-time e-mail invitations
 * (admins of the current workspace make, list, resend and revoke them), and
 * joining by one, as the signed-in account or with a new account. What an
 * invitation shows its viewer is under "/invite".
 */
const invitations: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  const requireAdmin = (who: MemberPrincipal) => {
    if (who.member.role !== 'admin') fail(403, 'admin_only');
  };
  const requireLinks = () => requireInviteLinks(app);
  const found = (token: string): Invitation => invitationOrNotFound(app, token);
  /**
   * Shared links need local links switched on and a verified address: a new account (`user` null) has none
   * yet, so it joins by a link only after it has verified its address and accepts as itself.
   */
  const checkKind = (inv: Invitation, user: UserRow | null, userEmail: string) => {
    if (inv.kind === 'link') {
      requireLinks();
      if (!user?.email_verified) fail(403, 'email_not_verified');
    } else if (inv.row.email.toLowerCase() !== userEmail.toLowerCase()) {
      fail(403, 'invite_email_mismatch');
    }
  };

  // ---- shared links ----

  app.get('/invite-links', { config: member, schema: { response: { 200: InviteLinkListSchema } } }, async (req): Promise<InviteLinkList> => {
    requireAdmin(req.member);
    requireLinks();
    const rows = app.db
      .prepare('SELECT id, expires_at, revoked_at FROM invite_links WHERE workspace_id = ? ORDER BY created_at DESC, id LIMIT 200')
      .all(req.member.workspaceId) as { id: string; expires_at: number; revoked_at: number | null }[];
    return { links: rows.map((r) => ({ id: r.id, expiresAt: iso(r.expires_at), revokedAt: isoOrNull(r.revoked_at) })) };
  });

  app.post('/invite-links', { config: member, schema: { response: { 200: InviteLinkCreatedSchema } } }, async (req): Promise<InviteLinkCreated> => {
    const who = req.member;
    requireAdmin(who);
    requireLinks();
    const link = createInviteLink(app, who.workspaceId, who.member.id);
    return { inviteLinkId: link.id, inviteUrl: inviteUrl(publicOrigin(app), link.token), expiresAt: iso(link.expiresAt) };
  });

  app.delete('/invite-links/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    requireAdmin(who);
    const changed = app.db
      .prepare('UPDATE invite_links SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ? AND workspace_id = ?')
      .run(app.clock(), req.params.id, who.workspaceId).changes;
    if (changed === 0) return fail(404, 'not_found');
    return reply.status(204).send();
  });

  // ---- e-mail invitations ----

  app.post('/invite', { config: member, schema: { body: EmailBody, response: { 200: EmailInviteSchema } } }, async (req): Promise<EmailInviteAnswer> => {
    const who = req.member;
    requireAdmin(who);
    const to = email(req.body.email);
    return inviteByEmail(app, publicOrigin(app), who.workspaceId, { memberId: who.member.id, name: who.member.name }, to);
  });

  app.get('/invites', { config: member, schema: { response: { 200: PendingInviteListSchema } } }, async (req): Promise<PendingInviteList> => {
    requireAdmin(req.member);
    const rows = app.db
      .prepare(
        `SELECT id, email, created_at, expires_at FROM email_invites
          WHERE workspace_id = ? AND accepted_at IS NULL AND revoked_at IS NULL ORDER BY created_at DESC, id LIMIT 500`,
      )
      .all(req.member.workspaceId) as { id: string; email: string; created_at: number; expires_at: number }[];
    return { invites: rows.map((r) => ({ id: r.id, email: r.email, createdAt: iso(r.created_at), expiresAt: iso(r.expires_at) })) };
  });

  const pendingInvite = (who: MemberPrincipal, id: string): EmailInviteRow =>
    (app.db.prepare('SELECT * FROM email_invites WHERE id = ? AND workspace_id = ?').get(id, who.workspaceId) as EmailInviteRow | undefined) ?? fail(404, 'not_found');

  app.post('/invites/:id/resend', { config: member, schema: { params: IdParams, response: { 200: EmailInviteSchema } } }, async (req): Promise<EmailInviteAnswer> => {
    const who = req.member;
    requireAdmin(who);
    return resendInvite(app, publicOrigin(app), pendingInvite(who, req.params.id), who.member.name);
  });

  app.delete('/invites/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    requireAdmin(who);
    const row = pendingInvite(who, req.params.id);
    if (row.accepted_at !== null) return fail(409, 'already_accepted');
    if (row.revoked_at !== null) return fail(404, 'not_found');
    app.db.prepare('UPDATE email_invites SET revoked_at = ? WHERE id = ?').run(app.clock(), row.id);
    return reply.status(204).send();
  });

  // ---- joining ----

  app.post('/accept-invite-as-self', { config: { auth: 'user' }, schema: { body: TokenBody } }, async (req, reply) => {
    const user = req.principal.user;
    const inv = found(req.body.token);
    const wsId = inv.row.workspace_id;
    if (isTeamMember(app, wsId, user.id)) {
      joinWorkspace(app, wsId, user);
      return reply.status(204).send();
    }
    requireOpen(inv, app.clock());
    checkKind(inv, user, user.email);
    joinWorkspace(app, wsId, user, (memberId) => {
      markAccepted(app, inv, memberId);
      // The invitation was mailed to this address: holding it proves the mailbox.
      if (inv.kind === 'email') app.db.prepare('UPDATE users SET email_verified = 1 WHERE id = ?').run(user.id);
    });
    return reply.status(204).send();
  });

  // Invited people may join even while open sign-up is closed.
  app.post('/accept-invite', { config: { auth: 'none' }, schema: { body: AcceptBody } }, async (req, reply): Promise<SignupAnswer> => {
    const b = req.body;
    const inv = found(b.token);
    requireOpen(inv, app.clock());
    const address = email(b.email);
    const password = text(b.password, 'password', { min: 8, max: 200, trim: false });
    const name = text(b.name, 'name', { max: 100 });
    const handle = b.handle.trim().replace(/^@/, '').toLowerCase();
    if (!HANDLE.test(handle)) fail(400, 'invalid_handle');
    checkKind(inv, null, address);
    const verified = inv.kind === 'email';
    const created = await createUser(app, { email: address, name, handle, password, verified });
    // The account waited for the password hash: look at the invitation again before using it.
    const again = findInvitation(app, b.token);
    if (!again || invitationState(again, app.clock()) !== 'open') {
      app.db.prepare('DELETE FROM users WHERE id = ?').run(created.id);
      if (again) requireOpen(again, app.clock());
      return fail(404, 'not_found');
    }
    try {
      joinWorkspace(app, inv.row.workspace_id, created, (memberId) => markAccepted(app, again, memberId));
    } catch (e) {
      // No account is left behind by an acceptance that did not go through.
      app.db.prepare('DELETE FROM users WHERE id = ?').run(created.id);
      throw e;
    }
    if (!verified) {
      sendVerification(app, created);
    }
    const user = app.db.prepare('SELECT * FROM users WHERE id = ?').get(created.id) as UserRow;
    return { ...startSession(app, req, reply, user, sessionKindOf(b.session)), emailVerificationRequired: !verified };
  });
};

export default invitations;
