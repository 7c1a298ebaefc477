import type { FastifyPluginAsync } from 'fastify';
import type { Attachment } from '@tidewren/protocol/src/api.js';
import { invalid } from '../../lib/errors.js';
import { newSecret } from '../../lib/ids.js';
import { imageSize } from '../../lib/images.js';
import { requireWriter } from '../../services/access.js';
import { attachmentOf } from '../../services/messages.js';
import { readUploadedFile } from '../../services/stored-files.js';
import { insertUpload, requireStorage, type NewUpload } from '../../services/uploads.js';

/** Uploads: one file, kept for a message to attach, counted in the workspace's storage quota. */
const uploads: FastifyPluginAsync = async (app) => {
  app.post('', { config: { auth: 'member' } }, async (req): Promise<Attachment> => {
    const who = req.member;
    requireWriter(who);
    const file = await readUploadedFile(req, () => invalid('file'));
    requireStorage(app, who.workspaceId, file.data.length);
    const size = file.contentType.startsWith('image/') ? imageSize(file.data) : null;
    // The storage key is ours; the client's file name is kept only as display text.
    const row: NewUpload = {
      key: newSecret(18),
      workspace_id: who.workspaceId,
      member_id: who.member.id,
      name: file.name,
      content_type: file.contentType,
      size: file.data.length,
      width: size?.width ?? null,
      height: size?.height ?? null,
      created_at: app.clock(),
    };
    app.db.transaction(() => insertUpload(app.db, row, file.data))();
    return attachmentOf(row);
  });
};

export default uploads;
