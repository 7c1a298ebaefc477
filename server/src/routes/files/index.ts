import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { Attachment, FileEntry, FileList } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { newSecret } from '../../lib/ids.js';
import { imageSize } from '../../lib/images.js';
import { FileKey, Id } from '../../lib/schema.js';
import { iso } from '../../lib/time.js';
import { isWorkspaceAdmin, requireWriter } from '../../services/access.js';
import { attachmentOf } from '../../services/messages.js';
import { cleanName, fileReader, MIME, readUpload, sendStoredFile } from '../../services/stored-files.js';
import { loadMessage } from '../../services/serialize.js';

// A key that is not one of ours is simply not found, so the path is read in code.
const KeyParams = Type.Object({ key: Type.String() });
const DeleteBody = Type.Object({
  key: FileKey,
  // Only files of messages can be deleted; any other source is not found.
  source: Type.Optional(Type.Unknown()),
  id: Id,
});

interface UploadRow {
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

/** Uploads, the files page, and file reads authorised by session or file token. */
const files: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.post('/uploads', { config: member }, async (req): Promise<Attachment> => {
    const who = req.member;
    requireWriter(who);
    const { part, data } = await readUpload(req, () => invalid('file'));
    const used = app.db
      .prepare('SELECT COALESCE(SUM(size), 0) FROM uploads WHERE workspace_id = ? AND deleted_at IS NULL')
      .pluck()
      .get(who.workspaceId) as number;
    const quota =
      (app.db.prepare('SELECT quota_bytes FROM workspaces WHERE id = ?').pluck().get(who.workspaceId) as number | null) ??
      app.settings.workspaceQuotaBytes;
    if (used + data.length > quota) return fail(413, 'storage_quota_exceeded');
    const declared = (part.mimetype || '').toLowerCase().split(';')[0]!.trim();
    const contentType = MIME.test(declared) ? declared : 'application/octet-stream';
    const size = contentType.startsWith('image/') ? imageSize(data) : null;
    // The storage key is ours; the client's file name is kept only as display text.
    const key = newSecret(18);
    const row: UploadRow = {
      key,
      workspace_id: who.workspaceId,
      member_id: who.member.id,
      name: cleanName(part.filename),
      content_type: contentType,
      size: data.length,
      width: size?.width ?? null,
      height: size?.height ?? null,
      created_at: app.clock(),
      deleted_at: null,
    };
    app.db.transaction(() => {
      app.db
        .prepare(
          `INSERT INTO uploads (key, workspace_id, member_id, name, content_type, size, width, height, created_at)
           VALUES (@key, @workspace_id, @member_id, @name, @content_type, @size, @width, @height, @created_at)`,
        )
        .run(row);
      app.db.prepare('INSERT INTO blobs (key, data) VALUES (?, ?)').run(key, data);
    })();
    return attachmentOf(row);
  });

  // Read with a session, or with a file token (`ft`) where no header or cookie can be sent.
  app.get('/files/:key', { config: { auth: 'none' }, schema: { params: KeyParams } }, async (req, reply) => {
    const key = req.params.key;
    if (!/^[A-Za-z0-9_-]{8,64}$/.test(key)) return fail(404, 'not_found');
    const who = fileReader(app, req);
    const up = app.db.prepare('SELECT * FROM uploads WHERE key = ? AND deleted_at IS NULL').get(key) as UploadRow | undefined;
    if (!up || up.workspace_id !== who.workspaceId) return fail(404, 'not_found');
    // Readable by its uploader and by members of a conversation where it was posted.
    if (up.member_id !== who.member.id) {
      const visible = app.db
        .prepare(
          `SELECT 1 FROM message_files mf JOIN messages m ON m.id = mf.message_id
             JOIN conversation_members cm ON cm.conversation_id = m.conversation_id AND cm.member_id = ?
            WHERE mf.key = ? AND m.deleted_at IS NULL LIMIT 1`,
        )
        .get(who.member.id, key);
      if (!visible) return fail(404, 'not_found');
    }
    const blob = app.db.prepare('SELECT data FROM blobs WHERE key = ?').pluck().get(key) as Buffer | undefined;
    if (!blob) return fail(404, 'not_found');
    return sendStoredFile(reply, { contentType: up.content_type, name: up.name, data: blob });
  });

  app.get('/files', { config: member }, async (req): Promise<FileList> => {
    const who = req.member;
    const rows = app.db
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
      .all(who.member.id, who.workspaceId, who.member.id) as (UploadRow & {
      message_id: string;
      posted_at: number;
      conversation_id: string;
      conversation_kind: 'channel' | 'dm';
      conversation_name: string | null;
      author_name: string | null;
      author_handle: string | null;
      author_kind: 'user' | 'agent' | null;
      other_member_id: string | null;
      present: number;
    })[];
    return {
      files: rows.map(
        (r): FileEntry => ({
          ...attachmentOf(r),
          exists: !!r.present && r.deleted_at == null,
          source: 'message',
          messageId: r.message_id,
          conversationId: r.conversation_id,
          conversationKind: r.conversation_kind,
          conversationName: r.conversation_name,
          conversationOtherMemberId: r.conversation_kind === 'dm' ? r.other_member_id : null,
          author: { name: r.author_name ?? '', handle: r.author_handle ?? '', kind: r.author_kind ?? 'user' },
          ts: iso(r.posted_at),
        }),
      ),
    };
  });

  app.post('/files/delete', { config: member, schema: { body: DeleteBody } }, async (req, reply) => {
    const who = req.member;
    const { key, source, id: messageId } = req.body;
    if (source !== 'message') return fail(404, 'not_found');
    const msg = loadMessage(app.db, messageId);
    if (!msg || msg.deleted_at != null) return fail(404, 'not_found');
    const conv = app.db.prepare('SELECT workspace_id FROM conversations WHERE id = ?').pluck().get(msg.conversation_id) as string | undefined;
    if (conv !== who.workspaceId) return fail(404, 'not_found');
    // The key must really belong to that message.
    if (!app.db.prepare('SELECT 1 FROM message_files WHERE message_id = ? AND key = ?').get(messageId, key)) return fail(404, 'not_found');
    if (msg.member_id !== who.member.id && !isWorkspaceAdmin(who)) return fail(403, 'unauthorized');
    const attachments = (JSON.parse(msg.attachments_json) as Attachment[]).filter((a) => a.key !== key);
    app.db.transaction(() => {
      app.db.prepare('UPDATE messages SET attachments_json = ? WHERE id = ?').run(JSON.stringify(attachments), messageId);
      // The message no longer carries the file, so the files page no longer lists it.
      app.db.prepare('DELETE FROM message_files WHERE message_id = ? AND key = ?').run(messageId, key);
      app.db.prepare('DELETE FROM blobs WHERE key = ?').run(key);
      app.db.prepare('UPDATE uploads SET deleted_at = ? WHERE key = ?').run(app.clock(), key);
    })();
    app.hub.publish(
      { type: 'message.attachments', conversationId: msg.conversation_id, messageId, attachmentsJson: attachments },
      { conversationId: msg.conversation_id },
    );
    return reply.status(204).send();
  });
};

export default files;
