// The box's attachments: one upload at a time, kept only for the scope it was started in.
import { useRef, useState, type RefObject } from 'react';
import type { Attachment } from '../../../../protocol/src/api';
import { uploadFile } from './api/upload-file';

export type UploadError = 'storage_quota_exceeded' | 'upload_failed' | null;

/**
 * `scope` holds the scope the box serves now; an upload that finishes after it changed is dropped. The error
 * line belongs to the upload that failed: it goes with the next upload, the next send and a change of scope,
 * and a failure that comes in after any of those is not shown.
 */
export function useUploads(scope: RefObject<string>) {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [uploadError, setUploadError] = useState<UploadError>(null);
  // Which attempt the error line may still speak for; moved on by everything that ends that attempt.
  const attempt = useRef(0);
  const forgetError = () => {
    attempt.current++;
    setUploadError(null);
  };

  return {
    attachments,
    uploadError,
    upload(file: File | undefined) {
      if (!file) return;
      forgetError();
      const at = scope.current;
      const mine = attempt.current;
      uploadFile(file)
        .then((result) => {
          if (scope.current === at) setAttachments((list) => [...list, result]);
        })
        .catch((err: unknown) => {
          if (scope.current !== at || attempt.current !== mine) return;
          setUploadError(err instanceof Error && err.message === 'storage_quota_exceeded' ? 'storage_quota_exceeded' : 'upload_failed');
        });
    },
    remove(key: string) {
      setAttachments((list) => list.filter((x) => x.key !== key));
    },
    /** A send starts: an earlier upload's failure is no longer what the box is about. */
    sending() {
      forgetError();
    },
    /** Drops the attachments that were sent; any added meanwhile stay. */
    sent(sent: readonly Attachment[]) {
      setAttachments((current) => current.filter((a) => !sent.some((s) => s.key === a.key)));
    },
    /** The box serves another scope: the old scope's attachments and error line go. */
    clear() {
      forgetError();
      setAttachments([]);
    },
  };
}
