import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { Attachment, FileEntry, FileList } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { FileKey, Id } from '../../lib/schema.js';
import { iso } from '../../lib/time.js';
import { conversationWorkspace, isWorkspaceAdmin } from '../../services/access.js';
import { attachmentOf } from '../../services/messages.js';
import { fileReader, sendStoredFile } from '../../services/stored-files.js';
import { liveUpload, messageHasFile, postedFiles, postedWhereMemberReads, removeMessageFile, uploadBytes } from '../../services/uploads.js';
import { loadMessage } from '../../services/serialize.js';

// A key that is not one of ours is simply not found, so the path is read in code.
const KeyParams = Type.Object({ key: Type.String() });
const DeleteBody = Type.Object({
  key: FileKey,
  // Only files of messages can be deleted; any other source is not found.
  source: Type.Optional(Type.Unknown()),
  id: Id,
});

/** The files page, file reads authorised by session or file token, and taking a file off its message. */
const files: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  // Read with a session, or with a file token (`ft`) where no header or cookie can be sent.
  app.get('/:key', { config: { auth: 'none' }, schema: { params: KeyParams } }, async (req, reply) => {
    const key = req.params.key;
    if (!/^[A-Za-z0-9_-]{8,64}$/.test(key)) return fail(404, 'not_found');
    const who = fileReader(app, req);
    const up = liveUpload(app.db, key);
    if (!up || up.workspace_id !== who.workspaceId) return fail(404, 'not_found');
    // Readable by its uploader and by members of a conversation where it was posted.
    if (up.member_id !== who.member.id && !postedWhereMemberReads(app.db, who.member.id, key)) return fail(404, 'not_found');
    const blob = uploadBytes(app.db, key);
    if (!blob) return fail(404, 'not_found');
    return sendStoredFile(reply, { contentType: up.content_type, name: up.name, data: blob });
  });

  app.get('', { config: member }, async (req): Promise<FileList> => {
    const who = req.member;
    return {
      files: postedFiles(app.db, who.workspaceId, who.member.id).map(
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

  app.post('/delete', { config: member, schema: { body: DeleteBody } }, async (req, reply) => {
    const who = req.member;
    const { key, source, id: messageId } = req.body;
    if (source !== 'message') return fail(404, 'not_found');
    const msg = loadMessage(app.db, messageId);
    if (!msg || msg.deleted_at != null) return fail(404, 'not_found');
    if (conversationWorkspace(app.db, msg.conversation_id) !== who.workspaceId) return fail(404, 'not_found');
    // The key must really belong to that message.
    if (!messageHasFile(app.db, messageId, key)) return fail(404, 'not_found');
    if (msg.member_id !== who.member.id && !isWorkspaceAdmin(who)) return fail(403, 'unauthorized');
    const attachments = (JSON.parse(msg.attachments_json) as Attachment[]).filter((a) => a.key !== key);
    removeMessageFile(app.db, messageId, key, attachments, app.clock());
    app.hub.publish(
      { type: 'message.attachments', conversationId: msg.conversation_id, messageId, attachmentsJson: attachments },
      { conversationId: msg.conversation_id },
    );
    return reply.status(204).send();
  });
};

export default files;
