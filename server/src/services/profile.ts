import type { FastifyInstance } from 'fastify';
import type { HumanMember } from '@tidewren/protocol/src/api.js';
import { AVATAR_MAX_BYTES, STATUS_EMOJI_MAX, STATUS_EXPIRY_MAX_MS, STATUS_TEXT_MAX, type MemberUpdatedEvent } from '@tidewren/protocol/src/account.js';
import { fail } from '../lib/errors.js';
import { parseTime } from '../lib/time.js';
import { humanEntry } from './directory.js';

export { AVATAR_MAX_BYTES };

/** Control characters a status may not hold: category Cc and the line and paragraph separators. */
const CONTROL = /[\p{Cc}\u2028\u2029]/u;
const codePoints = (s: string): number => [...s].length;

export interface StatusInput {
  statusEmoji?: string | null;
  statusText?: string | null;
  statusExpiresAt?: string | null;
}

export interface StoredStatus {
  status_emoji: string | null;
  status_text: string | null;
  status_expires_at: number | null;
}

/**
 * The status after a change: the fields given replace the stored ones (the
 * others stay), emoji and text are trimmed and checked, and a status with
 * neither emoji nor text is cleared whatever its expiry. An expiry must lie
 * in the future and at most 365 days ahead.
 */
export function nextStatus(current: StoredStatus, input: StatusInput, now: number): StoredStatus {
  // A status that ran out counts as none, even before the sweep clears it.
  const expired = current.status_expires_at != null && current.status_expires_at <= now;
  const stored = expired ? { status_emoji: null, status_text: null, status_expires_at: null } : current;
  const emoji = (input.statusEmoji === undefined ? stored.status_emoji : input.statusEmoji)?.trim() || null;
  const text = (input.statusText === undefined ? stored.status_text : input.statusText)?.trim() || null;
  if (emoji !== null && (/\s/u.test(emoji) || CONTROL.test(emoji) || codePoints(emoji) > STATUS_EMOJI_MAX)) fail(400, 'invalid_status');
  if (text !== null && (CONTROL.test(text) || codePoints(text) > STATUS_TEXT_MAX)) fail(400, 'invalid_status');
  if (emoji === null && text === null) return { status_emoji: null, status_text: null, status_expires_at: null };
  let expires: number | null;
  if (input.statusExpiresAt === undefined) expires = stored.status_expires_at;
  else if (input.statusExpiresAt === null) expires = null;
  else {
    expires = parseTime(input.statusExpiresAt);
    if (expires === null) fail(400, 'invalid_status_expiry');
  }
  if (expires !== null && (expires <= now || expires > now + STATUS_EXPIRY_MAX_MS)) fail(400, 'invalid_status_expiry');
  return { status_emoji: emoji, status_text: text, status_expires_at: expires };
}

export type ImageType = 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp';

/** The picture type named by a file's first bytes, whatever the file is called or claims to be. */
export function detectImageType(b: Buffer): ImageType | null {
  if (b.length >= 8 && b.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]))) return 'image/png';
  if (b.length >= 3 && b[0] === 255 && b[1] === 216 && b[2] === 255) return 'image/jpeg';
  if (b.length >= 6 && (b.toString('latin1', 0, 6) === 'GIF87a' || b.toString('latin1', 0, 6) === 'GIF89a')) return 'image/gif';
  if (b.length >= 12 && b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WEBP') return 'image/webp';
  return null;
}

/** A person's entry as the members directory shows it (photo and live status included). */
export function humanMember(app: FastifyInstance, memberId: string): HumanMember | null {
  return humanEntry(app.db, memberId, app.clock());
}

/** Tells every workspace of the user that the person's entry changed (name, handle, photo, status). */
export function publishUserChanged(app: FastifyInstance, userId: string): void {
  const rows = app.db
    .prepare("SELECT id, workspace_id FROM members WHERE user_id = ? AND kind = 'user' AND removed_at IS NULL")
    .all(userId) as { id: string; workspace_id: string }[];
  for (const r of rows) publishMemberChanged(app, r.workspace_id, r.id);
}

export function publishMemberChanged(app: FastifyInstance, workspaceId: string, memberId: string): void {
  const member = humanMember(app, memberId);
  if (!member) return;
  const event: MemberUpdatedEvent = { type: 'member.updated', workspaceId, member };
  app.hub.publish(event, { workspaceId });
}

/**
 * Clears the statuses whose expiry has passed and tells the people's
 * workspaces, so lists that show them change without a reload.
 */
export function clearExpiredStatuses(app: FastifyInstance): number {
  const now = app.clock();
  const ids = app.db
    .prepare('SELECT id FROM users WHERE status_expires_at IS NOT NULL AND status_expires_at <= ?')
    .pluck()
    .all(now) as string[];
  if (ids.length === 0) return 0;
  const clear = app.db.prepare('UPDATE users SET status_emoji = NULL, status_text = NULL, status_expires_at = NULL WHERE id = ?');
  app.db.transaction(() => {
    for (const id of ids) clear.run(id);
  })();
  for (const id of ids) publishUserChanged(app, id);
  return ids.length;
}

/** The page's language for the account; null follows the system's. */
export function setLanguage(app: FastifyInstance, userId: string, language: string | null): void {
  app.db.prepare('UPDATE users SET ui_language = ? WHERE id = ?').run(language, userId);
}

/** Whether another account, or an agent or another person of the user's teams, holds the handle. */
export function handleTaken(app: FastifyInstance, handle: string, userId: string): boolean {
  if (app.db.prepare('SELECT 1 FROM users WHERE handle = ? AND id <> ?').get(handle, userId)) return true;
  return !!app.db
    .prepare(
      `SELECT 1 FROM members o WHERE o.handle = ? AND (o.user_id IS NULL OR o.user_id <> ?)
         AND o.workspace_id IN (SELECT workspace_id FROM members WHERE user_id = ?)`,
    )
    .get(handle, userId, userId);
}

/** Whether another account has the address. */
export function emailTaken(app: FastifyInstance, email: string, userId: string): boolean {
  return !!app.db.prepare('SELECT 1 FROM users WHERE email = ? AND id <> ?').get(email, userId);
}

/** What a profile change stores: name, handle and address on the account (name and handle on its members too), and the status when it changed. */
export interface ProfileChange {
  name: string;
  handle: string;
  email: string;
  emailVerified: number;
  status: StoredStatus | null;
}

export function saveProfile(app: FastifyInstance, userId: string, change: ProfileChange): void {
  const db = app.db;
  db.transaction(() => {
    db.prepare('UPDATE users SET name = ?, handle = ?, email = ?, email_verified = ? WHERE id = ?').run(
      change.name,
      change.handle,
      change.email,
      change.emailVerified,
      userId,
    );
    db.prepare('UPDATE members SET name = ?, handle = ? WHERE user_id = ? AND removed_at IS NULL').run(change.name, change.handle, userId);
    const status = change.status;
    if (status) {
      db.prepare('UPDATE users SET status_emoji = ?, status_text = ?, status_expires_at = ? WHERE id = ?').run(
        status.status_emoji,
        status.status_text,
        status.status_expires_at,
        userId,
      );
    }
  })();
}

/** Replaces the account's photo with this picture under a new key. */
export function replaceAvatar(app: FastifyInstance, userId: string, key: string, type: ImageType, data: Buffer): void {
  const db = app.db;
  db.transaction(() => {
    db.prepare('DELETE FROM avatars WHERE user_id = ?').run(userId);
    db.prepare('INSERT INTO avatars (key, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)').run(key, userId, type, data, app.clock());
    db.prepare('UPDATE users SET avatar_key = ? WHERE id = ?').run(key, userId);
  })();
}

export function removeAvatar(app: FastifyInstance, userId: string): void {
  const db = app.db;
  db.transaction(() => {
    db.prepare('DELETE FROM avatars WHERE user_id = ?').run(userId);
    db.prepare('UPDATE users SET avatar_key = NULL WHERE id = ?').run(userId);
  })();
}

/** A photo by its key. */
export function avatarImage(app: FastifyInstance, key: string): { content_type: string; data: Buffer } | undefined {
  return app.db.prepare('SELECT content_type, data FROM avatars WHERE key = ?').get(key) as { content_type: string; data: Buffer } | undefined;
}
