// The dialog's deliverables: upload (one file after another), a drop zone, the list and the file viewer.
import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import type { Attachment } from '../../../../../protocol/src/api';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { deleteArtifact, uploadArtifact } from '../api/task-api';
import { taskArtifactsKey, useTaskArtifacts } from '../api/task-queries';
import { deliverableSize } from '../model/task-texts';
import type { TaskArtifact } from '../../../../../protocol/src/tasks';
import { useOpenFile } from './file-opener';
import type { BoardViewer } from './use-board-viewer';

/** A deliverable as the file viewer takes it: read at the address the server gives. */
export function viewerFileOf(a: TaskArtifact): Attachment {
  return { key: a.id, name: a.name, contentType: a.contentType, size: a.size, url: a.url };
}

export function DeliverablesSection({ taskId, viewer }: { taskId: string; viewer: BoardViewer }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const openFile = useOpenFile();
  const artifacts = useTaskArtifacts(taskId).data ?? [];
  const [busy, setBusy] = useState(false);
  const [dropping, setDropping] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const upload = async (files: readonly File[]) => {
    if (files.length === 0 || busy) return;
    setBusy(true);
    for (const file of files) {
      try {
        await uploadArtifact(taskId, file);
      } catch (err) {
        window.alert(tx('Upload failed ({name}): {message}', { name: file.name, message: errorMessage(err) }));
      }
    }
    setBusy(false);
    void client.invalidateQueries({ queryKey: taskArtifactsKey(taskId) });
  };
  const remove = (a: TaskArtifact) => {
    if (!window.confirm(`${tx('Delete deliverable')} "${a.name}"?`)) return;
    deleteArtifact(taskId, a.id).then(
      () => void client.invalidateQueries({ queryKey: taskArtifactsKey(taskId) }),
      () => undefined,
    );
  };
  const siblings = artifacts.map(viewerFileOf);
  const writable = !viewer.spectator;

  return (
    <section
      className={dropping ? 'board-section board-drop over' : 'board-section board-drop'}
      aria-label={tx('Deliverables')}
      onDragOver={(e) => {
        if (!writable || !e.dataTransfer.types.includes('Files')) return;
        e.preventDefault();
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(e) => {
        if (!writable || !e.dataTransfer.types.includes('Files')) return;
        e.preventDefault();
        setDropping(false);
        void upload(Array.from(e.dataTransfer.files));
      }}
    >
      <h3>
        {tx('Deliverables')} <span className="tw-muted">{artifacts.length}</span>
        {writable ? (
          <>
            <button type="button" className="tw-btn" disabled={busy} onClick={() => picker.current?.click()}>
              {busy ? tx('Uploading…') : tx('Upload')}
            </button>
            <input
              ref={picker}
              type="file"
              multiple
              hidden
              data-testid="deliverable-file"
              onChange={(e) => {
                const files = Array.from(e.target.files ?? []);
                e.target.value = '';
                void upload(files);
              }}
            />
          </>
        ) : null}
      </h3>
      {artifacts.length === 0 ? (
        <p className="tw-muted">
          {writable ? tx('No deliverables yet. Drop a file here or use Upload — agents land theirs here too.') : tx('No deliverables yet.')}
        </p>
      ) : (
        <ul className="board-deliverables">
          {artifacts.map((a, i) => (
            <li key={a.id}>
              <button type="button" className="tw-link-btn" onClick={() => openFile?.(siblings[i]!, siblings)}>
                {a.name}
              </button>
              {a.version > 1 ? <span className="tw-muted"> {tx('v{version}', { version: a.version })}</span> : null}
              {a.size > 0 ? <span className="tw-muted"> {deliverableSize(a.size, lang)}</span> : null}
              {a.createdByHandle ? <span className="tw-muted"> · @{a.createdByHandle}</span> : null}
              {writable && a.createdBy === viewer.memberId ? (
                <button type="button" className="tb-btn" aria-label={`${tx('Delete deliverable')} ${a.name}`} onClick={() => remove(a)}>
                  ×
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
