import { timingSafeEqual } from 'node:crypto';
import type { FastifyInstance } from 'fastify';
import { INVITE_TOKEN_PATTERN } from '@tidewren/protocol/src/account.js';
import { fail } from '../lib/errors.js';
import { hashSecret, newId, newSecret } from '../lib/ids.js';
import { deliverMail } from './accounts.js';
import { authConfig } from './auth-config.js';

/** Shared links and e-mail invitations last a week. */
export const INVITE_LIFETIME_MS = 7 * 24 * 3600 * 1000;
/** A resent invitation mail waits this long after the previous one. */
export const RESEND_INTERVAL_MS = 60 * 1000;

export interface InviteLinkRow {
  id: string;
  token_hash: string;
  workspace_id: string;
  created_by: string;
  created_at: number;
  expires_at: number;
  revoked_at: number | null;
  used_count: number;
}

export interface EmailInviteRow {
  id: string;
  token_hash: string;
  workspace_id: string;
  email: string;
  created_by: string;
  created_at: number;
  expires_at: number;
  last_sent_at: number;
  accepted_at: number | null;
  accepted_by: string | null;
  revoked_at: number | null;
}

export type Invitation = { kind: 'link'; row: InviteLinkRow } | { kind: 'email'; row: EmailInviteRow };

/** Equal SHA-256 digests, compared without an early exit. */
function sameDigest(a: string, b: string): boolean {
  const x = Buffer.from(a, 'hex');
  const y = Buffer.from(b, 'hex');
  return x.length === y.length && timingSafeEqual(x, y);
}

/**
 * The invitation a token opens. Only digests are stored: the token is hashed,
 * found by its digest, and the digest confirmed in constant time, so no
 * stored secret is ever compared byte by byte with what a caller sent.
 */
export function findInvitation(app: FastifyInstance, token: string): Invitation | null {
  if (!INVITE_TOKEN_PATTERN.test(token)) return null;
  const digest = hashSecret(token);
  const link = app.db.prepare('SELECT * FROM invite_links WHERE token_hash = ?').get(digest) as InviteLinkRow | undefined;
  if (link && sameDigest(link.token_hash, digest)) return { kind: 'link', row: link };
  const mail = app.db.prepare('SELECT * FROM email_invites WHERE token_hash = ?').get(digest) as EmailInviteRow | undefined;
  if (mail && sameDigest(mail.token_hash, digest)) return { kind: 'email', row: mail };
  return null;
}

export type InvitationState = 'open' | 'expired' | 'revoked' | 'accepted';

export function invitationState(inv: Invitation, now: number): InvitationState {
  if (inv.row.revoked_at !== null) return 'revoked';
  if (inv.kind === 'email' && inv.row.accepted_at !== null) return 'accepted';
  if (inv.row.expires_at <= now) return 'expired';
  return 'open';
}

/** Refuses an invitation that can no longer be used: revoked (as never issued), expired, or already accepted. */
export function requireOpen(inv: Invitation, now: number): void {
  const state = invitationState(inv, now);
  if (state === 'revoked') fail(404, 'not_found');
  if (state === 'expired') fail(410, 'invite_expired');
  if (state === 'accepted') fail(409, 'already_accepted');
}

export const inviteUrl = (origin: string, token: string): string => `${origin}/invite/${token}`;

/** "ada@example.com" as "a•••@example.com": enough to recognise, not enough to harvest. */
export function maskEmail(email: string): string {
  const [local = '', domain = ''] = email.split('@');
  return `${local.slice(0, 1)}•••@${domain}`;
}

export function createInviteLink(app: FastifyInstance, workspaceId: string, createdBy: string): { id: string; token: string; expiresAt: number } {
  const token = newSecret(24);
  const id = newId('il');
  const now = app.clock();
  const expiresAt = now + INVITE_LIFETIME_MS;
  app.db
    .prepare('INSERT INTO invite_links (id, token_hash, workspace_id, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)')
    .run(id, hashSecret(token), workspaceId, createdBy, now, expiresAt);
  return { id, token, expiresAt };
}

function mailInvitation(app: FastifyInstance, to: string, workspaceId: string, inviterName: string, url: string): boolean {
  const team = app.db.prepare('SELECT name FROM workspaces WHERE id = ?').pluck().get(workspaceId) as string;
  return deliverMail(
    app,
    to,
    `${inviterName} invited you to ${team} on Tidewren`,
    `${inviterName} invited you to join the team ${team}. The link works once and for 7 days.`,
    url,
  );
}

/**
 * A one-time invitation to one address: an earlier pending one to the same
 * address stops working. Answers the link and whether the mail went out.
 */
export function inviteByEmail(
  app: FastifyInstance,
  origin: string,
  workspaceId: string,
  inviter: { memberId: string; name: string },
  email: string,
): { inviteUrl: string; emailSent: boolean } {
  const member = app.db
    .prepare("SELECT 1 FROM members m JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? AND m.removed_at IS NULL AND u.email = ?")
    .get(workspaceId, email);
  if (member) fail(409, 'already_member');
  const token = newSecret(24);
  const now = app.clock();
  app.db.transaction(() => {
    app.db
      .prepare('UPDATE email_invites SET revoked_at = ? WHERE workspace_id = ? AND email = ? AND accepted_at IS NULL AND revoked_at IS NULL')
      .run(now, workspaceId, email);
    app.db
      .prepare(
        `INSERT INTO email_invites (id, token_hash, workspace_id, email, created_by, created_at, expires_at, last_sent_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(newId('inv'), hashSecret(token), workspaceId, email, inviter.memberId, now, now + INVITE_LIFETIME_MS, now);
  })();
  const url = inviteUrl(origin, token);
  return { inviteUrl: url, emailSent: mailInvitation(app, email, workspaceId, inviter.name, url) };
}

/**
 * Sends a pending invitation again. Only digests are kept, so the mail
 * carries a new token and the one mailed before stops working; the expiry
 * stays where it was.
 */
export function resendInvite(app: FastifyInstance, origin: string, row: EmailInviteRow, inviterName: string): { inviteUrl: string; emailSent: boolean } {
  const now = app.clock();
  requireOpen({ kind: 'email', row }, now);
  if (now - row.last_sent_at < RESEND_INTERVAL_MS) fail(429, 'resend_too_soon');
  const token = newSecret(24);
  app.db.prepare('UPDATE email_invites SET token_hash = ?, last_sent_at = ? WHERE id = ?').run(hashSecret(token), now, row.id);
  const url = inviteUrl(origin, token);
  return { inviteUrl: url, emailSent: mailInvitation(app, row.email, row.workspace_id, inviterName, url) };
}

/** Marks an e-mail invitation used, once: a second acceptance (even a concurrent one) is refused. */
export function markAccepted(app: FastifyInstance, inv: Invitation, memberId: string): void {
  const now = app.clock();
  if (inv.kind === 'link') {
    app.db.prepare('UPDATE invite_links SET used_count = used_count + 1 WHERE id = ?').run(inv.row.id);
    return;
  }
  const changed = app.db
    .prepare('UPDATE email_invites SET accepted_at = ?, accepted_by = ? WHERE id = ? AND accepted_at IS NULL AND revoked_at IS NULL')
    .run(now, memberId, inv.row.id).changes;
  if (changed !== 1) fail(409, 'already_accepted');
}

/** The invitation a token opens, or 404 `not_found` (unknown or revoked). */
export function invitationOrNotFound(app: FastifyInstance, token: string): Invitation {
  return findInvitation(app, token) ?? fail(404, 'not_found');
}

/** Shared links answer 403 `invite_links_disabled` where the sign-in configuration turns them off. */
export function requireInviteLinks(app: FastifyInstance): void {
  if (!authConfig(app).inviteLinks) fail(403, 'invite_links_disabled');
}

/** Whether the user is a person of the workspace who has not been removed. */
export function isTeamMember(app: FastifyInstance, workspaceId: string, userId: string): boolean {
  return !!app.db.prepare("SELECT 1 FROM members WHERE workspace_id = ? AND user_id = ? AND kind = 'user' AND removed_at IS NULL").get(workspaceId, userId);
}
