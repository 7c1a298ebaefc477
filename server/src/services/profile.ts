import type { FastifyInstance } from 'fastify';
import type { HumanMember } from '@tidewren/protocol/src/api.js';
import { AVATAR_MAX_BYTES, STATUS_EMOJI_MAX, STATUS_EXPIRY_MAX_MS, STATUS_TEXT_MAX, type MemberUpdatedEvent } from '@tidewren/protocol/src/account.js';
import { fail } from '../lib/errors.js';
import { parseTime } from '../lib/time.js';
import { activeStatusOf, avatarUrlOf } from './accounts.js';
import type { MemberRow } from './principal.js';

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

type DirectoryRow = MemberRow & {
  email: string | null;
  status_emoji: string | null;
  status_text: string | null;
  status_expires_at: number | null;
  avatar_key: string | null;
};

/** A person's entry as the members directory shows it (photo and live status included). */
export function humanMember(app: FastifyInstance, memberId: string): HumanMember | null {
  const m = app.db
    .prepare(
      `SELECT m.*, u.email AS email, u.status_emoji, u.status_text, u.status_expires_at, u.avatar_key
         FROM members m LEFT JOIN users u ON u.id = m.user_id WHERE m.id = ? AND m.kind = 'user'`,
    )
    .get(memberId) as DirectoryRow | undefined;
  if (!m) return null;
  return {
    memberId: m.id,
    id: m.user_id ?? '',
    kind: 'user',
    name: m.name,
    handle: m.handle,
    email: m.email ?? '',
    role: m.role,
    title: m.title,
    avatarColor: m.avatar_color,
    avatarUrl: avatarUrlOf(m.avatar_key),
    ...activeStatusOf(m, app.clock()),
  };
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
