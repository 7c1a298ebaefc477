// The box's attachments: one upload at a time, kept only for the scope it was started in.
import { useState, type RefObject } from 'react';
import type { Attachment } from '../../../../protocol/src/api';
import { api } from '../../shared/api/api-client';

export type UploadError = 'storage_quota_exceeded' | 'upload_failed' | null;

/** `scope` holds the scope the box serves now; an upload that finishes after it changed is dropped. */
export function useUploads(scope: RefObject<string>) {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [uploadError, setUploadError] = useState<UploadError>(null);

  return {
    attachments,
    uploadError,
    upload(file: File | undefined) {
      if (!file) return;
      setUploadError(null);
      const at = scope.current;
      api
        .upload<Attachment>('/uploads', file)
        .then((result) => {
          if (scope.current === at) setAttachments((list) => [...list, result]);
        })
        .catch((err: unknown) => {
          setUploadError(err instanceof Error && err.message === 'storage_quota_exceeded' ? 'storage_quota_exceeded' : 'upload_failed');
        });
    },
    remove(key: string) {
      setAttachments((list) => list.filter((x) => x.key !== key));
    },
    /** Drops the attachments that were sent; any added meanwhile stay. */
    sent(sent: readonly Attachment[]) {
      setAttachments((current) => current.filter((a) => !sent.some((s) => s.key === a.key)));
    },
    clear() {
      setAttachments([]);
    },
  };
}
