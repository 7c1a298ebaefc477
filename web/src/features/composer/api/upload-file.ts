// A file for the next message: stored by the server, answered as the attachment the message will carry.
import type { Attachment } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export function uploadFile(file: Blob): Promise<Attachment> {
  return api.upload<Attachment>('/uploads', file);
}
