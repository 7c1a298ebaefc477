import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { Attachment } from '@tidewren/protocol/src/api.js';
import { fail } from '../lib/errors.js';

/** A stored upload as the uploads table keeps it; its bytes are in `blobs` under the same key. */
export interface UploadRow {
  key: string;
  workspace_id: string;
  member_id: string;
  name: string;
  content_type: string;
  size: number;
  width: number | null;
  height: number | null;
  created_at: number;
  deleted_at: number | null;
}

/** What is written for a new upload (it is never deleted yet). */
export type NewUpload = Omit<UploadRow, 'deleted_at'>;

/** Writes an upload and its bytes; the caller holds the transaction when more goes with it. */
export function insertUpload(db: Database.Database, row: NewUpload, data: Buffer): void {
  db.prepare(
    `INSERT INTO uploads (key, workspace_id, member_id, name, content_type, size, width, height, created_at)
     VALUES (@key, @workspace_id, @member_id, @name, @content_type, @size, @width, @height, @created_at)`,
  ).run(row);
  db.prepare('INSERT INTO blobs (key, data) VALUES (?, ?)').run(row.key, data);
}

/**
 * Refuses (413 `storage_quota_exceeded`) a file that would take the workspace past its storage quota: its own,
 * else the server's. `freed` bytes are those the same change gives back (a replaced version).
 */
export function requireStorage(app: FastifyInstance, workspaceId: string, adding: number, freed = 0): void {
  const used = app.db
    .prepare('SELECT COALESCE(SUM(size), 0) FROM uploads WHERE workspace_id = ? AND deleted_at IS NULL')
    .pluck()
    .get(workspaceId) as number;
  const quota =
    (app.db.prepare('SELECT quota_bytes FROM workspaces WHERE id = ?').pluck().get(workspaceId) as number | null) ?? app.settings.workspaceQuotaBytes;
  if (used - freed + adding > quota) fail(413, 'storage_quota_exceeded');
}

/** The size of an upload, or 0 for none. */
export function uploadSize(db: Database.Database, key: string): number {
  return (db.prepare('SELECT size FROM uploads WHERE key = ?').pluck().get(key) as number | undefined) ?? 0;
}

/** An upload that has not been deleted. */
export function liveUpload(db: Database.Database, key: string): UploadRow | undefined {
  return db.prepare('SELECT * FROM uploads WHERE key = ? AND deleted_at IS NULL').get(key) as UploadRow | undefined;
}

/** Whether the file was posted in a message (not deleted) of a conversation the member belongs to. */
export function postedWhereMemberReads(db: Database.Database, memberId: string, key: string): boolean {
  return !!db
    .prepare(
      `SELECT 1 FROM message_files mf JOIN messages m ON m.id = mf.message_id
         JOIN conversation_members cm ON cm.conversation_id = m.conversation_id AND cm.member_id = ?
        WHERE mf.key = ? AND m.deleted_at IS NULL LIMIT 1`,
    )
    .get(memberId, key);
}

/** An upload's bytes, while it has them. */
export function uploadBytes(db: Database.Database, key: string): Buffer | undefined {
  return db.prepare('SELECT data FROM blobs WHERE key = ?').pluck().get(key) as Buffer | undefined;
}

/** Removes an upload's bytes and marks it deleted (a first deletion's time stays). */
export function dropUpload(db: Database.Database, key: string, now: number): void {
  db.prepare('DELETE FROM blobs WHERE key = ?').run(key);
  db.prepare('UPDATE uploads SET deleted_at = ? WHERE key = ? AND deleted_at IS NULL').run(now, key);
}

/** A file posted in a message, as the files page lists it. */
export interface PostedFileRow extends UploadRow {
  message_id: string;
  posted_at: number;
  conversation_id: string;
  conversation_kind: 'channel' | 'dm';
  conversation_name: string | null;
  author_name: string | null;
  author_handle: string | null;
  author_kind: 'user' | 'agent' | null;
  /** In a direct conversation, someone in it other than the viewer. */
  other_member_id: string | null;
  /** 1 while the bytes are still stored. */
  present: number;
}

/** The files posted in the workspace's conversations that the member belongs to, newest first (at most 500). */
export function postedFiles(db: Database.Database, workspaceId: string, memberId: string): PostedFileRow[] {
  return db
    .prepare(
      `SELECT u.*, m.id AS message_id, m.created_at AS posted_at, c.id AS conversation_id, c.kind AS conversation_kind,
              c.name AS conversation_name, a.name AS author_name, a.handle AS author_handle, a.kind AS author_kind,
              (SELECT cm2.member_id FROM conversation_members cm2 WHERE cm2.conversation_id = c.id AND cm2.member_id <> ? LIMIT 1) AS other_member_id,
              EXISTS (SELECT 1 FROM blobs b WHERE b.key = u.key) AS present
         FROM message_files mf
         JOIN messages m ON m.id = mf.message_id AND m.deleted_at IS NULL
         JOIN conversations c ON c.id = m.conversation_id AND c.workspace_id = ?
         JOIN conversation_members cm ON cm.conversation_id = c.id AND cm.member_id = ?
         JOIN uploads u ON u.key = mf.key
         LEFT JOIN members a ON a.id = m.member_id
        ORDER BY m.created_at DESC LIMIT 500`,
    )
    .all(memberId, workspaceId, memberId) as PostedFileRow[];
}

/** Whether the message carries the file. */
export function messageHasFile(db: Database.Database, messageId: string, key: string): boolean {
  return !!db.prepare('SELECT 1 FROM message_files WHERE message_id = ? AND key = ?').get(messageId, key);
}

/**
 * Takes one file off a message: the message keeps the other attachments, the files page no longer lists it,
 * and its bytes are gone.
 */
export function removeMessageFile(db: Database.Database, messageId: string, key: string, attachments: Attachment[], now: number): void {
  db.transaction(() => {
    db.prepare('UPDATE messages SET attachments_json = ? WHERE id = ?').run(JSON.stringify(attachments), messageId);
    db.prepare('DELETE FROM message_files WHERE message_id = ? AND key = ?').run(messageId, key);
    db.prepare('DELETE FROM blobs WHERE key = ?').run(key);
    db.prepare('UPDATE uploads SET deleted_at = ? WHERE key = ?').run(now, key);
  })();
}
