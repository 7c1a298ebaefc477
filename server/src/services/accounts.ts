import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { SessionAnswer, UserRecord } from '@tidewren/protocol/src/api.js';
import { fail } from '../lib/errors.js';
import { hashPassword, hashSecret, newId, newSecret } from '../lib/ids.js';
import { publicOrigin } from '../lib/origin.js';
import { isoOrNull } from '../lib/time.js';
import { openSession, SESSION_COOKIE, SESSION_LIFETIME_MS, type UserRow } from './principal.js';

const COLORS = ['#2f6fed', '#d9480f', '#2b8a3e', '#ae3ec9', '#e67700', '#0c8599', '#c2255c', '#5f3dc4'];

export function colorFor(seed: string): string {
  let h = 0;
  for (const ch of seed) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
  return COLORS[h % COLORS.length]!;
}

/** Where a stored profile photo is read; the key is random and changes with every upload. */
export function avatarUrlOf(key: string | null | undefined): string | null {
  return key ? `/api/avatars/${key}` : null;
}

/** A status whose expiry has passed reads as none. */
export function activeStatusOf(
  u: { status_emoji: string | null; status_text: string | null; status_expires_at: number | null },
  now: number,
): { statusEmoji: string | null; statusText: string | null; statusExpiresAt: string | null } {
  if ((u.status_expires_at != null && u.status_expires_at <= now) || (!u.status_emoji && !u.status_text)) {
    return { statusEmoji: null, statusText: null, statusExpiresAt: null };
  }
  return { statusEmoji: u.status_emoji, statusText: u.status_text, statusExpiresAt: isoOrNull(u.status_expires_at) };
}

/** A user row as `SELECT *` reads it since profile photos were added. */
export type AccountRow = UserRow & { avatar_key?: string | null };

export function toUserRecord(u: AccountRow, now: number = Date.now()): UserRecord {
  return {
    id: u.id,
    name: u.name,
    handle: u.handle,
    email: u.email,
    emailVerified: !!u.email_verified,
    hasPassword: u.password_hash !== null && u.password_hash !== '',
    avatarColor: u.avatar_color,
    avatarUrl: avatarUrlOf(u.avatar_key),
    ...activeStatusOf(u, now),
    uiLanguage: u.ui_language,
  };
}

/** Handles: 2 to 40 lower-case letters, digits, ".", "_" or "-", starting with a letter or digit. */
export const HANDLE = /^[a-z0-9][a-z0-9_.-]{1,39}$/;

/** A free handle derived from a name or e-mail ("Ada Byron" gives "ada-byron", then "ada-byron-2"). */
export function freeHandle(app: FastifyInstance, seed: string): string {
  let base = seed
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 24);
  if (base.length < 2) base = 'user';
  let candidate = base;
  for (let i = 2; app.db.prepare('SELECT 1 FROM users WHERE handle = ?').get(candidate); i++) candidate = `${base}-${i}`;
  return candidate;
}

export async function createUser(
  app: FastifyInstance,
  input: { email: string; name: string; handle: string; password: string | null; verified: boolean; operator?: boolean },
): Promise<UserRow> {
  if (app.db.prepare('SELECT 1 FROM users WHERE email = ?').get(input.email)) fail(409, 'email_in_use');
  if (app.db.prepare('SELECT 1 FROM users WHERE handle = ?').get(input.handle)) fail(409, 'handle_in_use');
  const passwordHash = input.password === null ? null : await hashPassword(input.password);
  const id = newId('u');
  app.db
    .prepare(
      `INSERT INTO users (id, email, name, handle, password_hash, email_verified, avatar_color, is_operator, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(id, input.email, input.name, input.handle, passwordHash, input.verified ? 1 : 0, colorFor(input.handle), input.operator ? 1 : 0, app.clock());
  return app.db.prepare('SELECT * FROM users WHERE id = ?').get(id) as UserRow;
}

/**
 * A new workspace with its owner as admin, made current for the owner. With
 * `general`, it starts with a "general" channel holding the owner, so a new
 * team has somewhere to talk from its first minute.
 */
export function createWorkspace(app: FastifyInstance, owner: UserRow, name: string, opts: { general?: boolean } = {}): string {
  const id = newId('w');
  const handle = freeWorkspaceHandle(app, name);
  const now = app.clock();
  app.db.transaction(() => {
    app.db.prepare('INSERT INTO workspaces (id, name, handle, created_at) VALUES (?, ?, ?, ?)').run(id, name, handle, now);
    const memberId = addMember(app, id, owner, 'admin');
    if (opts.general) {
      const channelId = newId('c');
      app.db
        .prepare("INSERT INTO conversations (id, workspace_id, kind, name, topic, created_by, created_at) VALUES (?, ?, 'channel', 'general', ?, ?, ?)")
        .run(channelId, id, 'Team-wide announcements and chat', memberId, now);
      app.db
        .prepare("INSERT INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, 'admin', ?)")
        .run(channelId, memberId, now);
    }
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(id, owner.id);
  })();
  return id;
}

function freeWorkspaceHandle(app: FastifyInstance, name: string): string {
  const base = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 24) || 'team';
  let candidate = base;
  for (let i = 2; app.db.prepare('SELECT 1 FROM workspaces WHERE handle = ?').get(candidate); i++) candidate = `${base}-${i}`;
  return candidate;
}

export function addMember(app: FastifyInstance, workspaceId: string, user: UserRow, role: 'admin' | 'member' | 'guest'): string {
  const id = newId('mem');
  app.db
    .prepare(
      `INSERT INTO members (id, workspace_id, user_id, kind, role, name, handle, avatar_color, created_at)
       VALUES (?, ?, ?, 'user', ?, ?, ?, ?, ?)`,
    )
    .run(id, workspaceId, user.id, role, user.name, user.handle, user.avatar_color, app.clock());
  return id;
}

/** Sends a mail to the local outbox page; nothing leaves the machine. */
export function sendMail(app: FastifyInstance, to: string, subject: string, body: string, link: string | null): void {
  app.db
    .prepare('INSERT INTO outbox_mail (to_email, subject, body, link, created_at) VALUES (?, ?, ?, ?, ?)')
    .run(to, subject, body, link, app.clock());
}

/**
 * Hands a mail to the local mail transport and says whether it took it. The
 * transport refuses what it could never deliver: addresses under the reserved
 * ".invalid" domain (which is also how a failed delivery is shown locally).
 */
export function deliverMail(app: FastifyInstance, to: string, subject: string, body: string, link: string | null): boolean {
  if (/\.invalid$/i.test(to.split('@')[1] ?? '')) return false;
  sendMail(app, to, subject, body, link);
  return true;
}

/**
 * A single-use code for a purpose (e-mail verification, password reset) and the address it is mailed to; only
 * its hash is stored. A code proves that address only: it counts while it is still the account's address.
 */
export function issueCode(app: FastifyInstance, purpose: string, user: { id: string; email: string }, lifetimeMs: number): string {
  const code = newSecret(24);
  app.db
    .prepare('INSERT INTO one_time_codes (code_hash, purpose, user_id, email, expires_at) VALUES (?, ?, ?, ?, ?)')
    .run(hashSecret(code), purpose, user.id, user.email.toLowerCase(), app.clock() + lifetimeMs);
  return code;
}

/** Redeems a code: the account it was issued to, or null when it is unknown, used, expired or its address is no longer the account's. */
export function redeemCode(app: FastifyInstance, purpose: string, code: string): string | null {
  if (typeof code !== 'string' || code.length > 200) return null;
  const row = app.db
    .prepare(
      `SELECT c.user_id FROM one_time_codes c JOIN users u ON u.id = c.user_id
        WHERE c.code_hash = ? AND c.purpose = ? AND c.used_at IS NULL AND c.expires_at > ? AND c.email = lower(u.email)`,
    )
    .get(hashSecret(code), purpose, app.clock()) as { user_id: string } | undefined;
  if (!row) return null;
  app.db.prepare('UPDATE one_time_codes SET used_at = ? WHERE code_hash = ?').run(app.clock(), hashSecret(code));
  return row.user_id;
}

/** Ends every code of an account that is still open: its address changed, so they prove nothing any more. */
export function endCodes(app: FastifyInstance, userId: string): void {
  app.db.prepare('UPDATE one_time_codes SET used_at = ? WHERE user_id = ? AND used_at IS NULL').run(app.clock(), userId);
}

const VERIFY_LIFETIME_MS = 7 * 24 * 3600 * 1000;

/** Mails the account's current address a link that verifies it. */
export function sendVerification(app: FastifyInstance, user: { id: string; email: string }): void {
  const code = issueCode(app, 'verify_email', user, VERIFY_LIFETIME_MS);
  sendMail(app, user.email, 'Verify your e-mail', `Open this link to verify ${user.email}.`, `${publicOrigin(app)}/verify-email?token=${code}`);
}

/** Marks the account's address verified when the code was mailed to it; false for any other code. */
export function verifyEmail(app: FastifyInstance, code: string): boolean {
  const userId = redeemCode(app, 'verify_email', code);
  if (!userId) return false;
  app.db.prepare('UPDATE users SET email_verified = 1 WHERE id = ?').run(userId);
  return true;
}

export function sessionKindOf(v: unknown): 'token' | 'cookie' {
  return v === 'cookie' ? 'cookie' : 'token';
}

export function setSessionCookie(req: FastifyRequest, reply: FastifyReply, token: string): void {
  reply.setCookie(SESSION_COOKIE, token, {
    path: '/',
    httpOnly: true,
    sameSite: 'lax',
    secure: req.protocol === 'https',
    maxAge: Math.floor(SESSION_LIFETIME_MS / 1000),
  });
}

/**
 * Opens a session of the kind the page asked for: a token answered in the
 * body, or a cookie set on the answer.
 */
export function startSession(
  app: FastifyInstance,
  req: FastifyRequest,
  reply: FastifyReply,
  user: UserRow,
  kind: 'token' | 'cookie',
): SessionAnswer {
  const token = openSession(app.db, user.id, kind, app.clock());
  const fresh = app.db.prepare('SELECT * FROM users WHERE id = ?').get(user.id) as UserRow;
  const answer: SessionAnswer = { workspaceId: fresh.current_workspace_id, user: toUserRecord(fresh, app.clock()) };
  if (kind === 'cookie') setSessionCookie(req, reply, token);
  else answer.sessionToken = token;
  return answer;
}

/** The account as it is stored now. */
export function accountById(app: FastifyInstance, id: string): AccountRow {
  return app.db.prepare('SELECT * FROM users WHERE id = ?').get(id) as AccountRow;
}

/**
 * Gives the account a new password hash and ends its sessions: every one, or every one but `keepSession` (the
 * session that changed it). Their realtime connections close and their file tokens stop working.
 */
export function replacePassword(app: FastifyInstance, userId: string, hash: string, keepSession: string | null = null): void {
  const db = app.db;
  const ended = db.prepare('SELECT token_hash FROM sessions WHERE user_id = ? AND token_hash IS NOT ?').pluck().all(userId, keepSession) as string[];
  db.transaction(() => {
    db.prepare('UPDATE users SET password_hash = ? WHERE id = ?').run(hash, userId);
    db.prepare('DELETE FROM sessions WHERE user_id = ? AND token_hash IS NOT ?').run(userId, keepSession);
  })();
  for (const s of ended) {
    app.hub.closeSession(s);
    app.fileTokens.revokeSession(s);
  }
}
