import { useQueryClient } from '@tanstack/react-query';
import './files.css';
import { useState } from 'react';
import { Link } from 'react-router';
import type { FileEntry, MeAnswer } from '../../../../protocol/src/api';
import { errorMessage } from '../../shared/api/error-message';
import { mediaUrl } from '../../shared/api/media-url';
import { useMe } from '../../shared/session/session-queries';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import type { LanguageCode } from '../../shared/i18n/languages';
import { formatDateTime } from '../../shared/format/intl-format';
import { countedPhrase } from '../../shared/i18n/plural';
import { ATTACHMENT_BADGES, attachmentKind, formatFileSizeLong } from './file-kinds';
import { deleteFile, fileRowKey, filesQueryOptions, filterFiles, useFiles } from './api/files-api';
import { KindIcon } from './kind-icon';
import { viewerStore, type ViewerFile } from './viewer-store';
import { LearnButton } from '../../shared/learn/learn-button';

const asViewerFile = (f: FileEntry): ViewerFile => ({ key: f.key, name: f.name, contentType: f.contentType, size: f.size, url: f.url });

const isPicture = (f: FileEntry) => (f.contentType ?? '').toLowerCase().startsWith('image/');

function formatWhen(ts: string, lang: LanguageCode): string {
  return formatDateTime(lang, ts, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

/** Workspace admins may delete any file; a person may delete their own. */
export function canDeleteFile(entry: FileEntry, me: MeAnswer | null | undefined): boolean {
  if (!me) return false;
  const role = me.workspaces?.find((w) => w.id === me.workspaceId)?.role;
  if (role === 'admin') return true;
  return entry.author?.kind === 'user' && !!me.user?.handle && entry.author.handle === me.user.handle;
}

function Place({ entry }: { entry: FileEntry }) {
  const tx = useTx();
  if (entry.source === 'task_comment' && entry.taskId) {
    return <Link to={`/board?task=${encodeURIComponent(entry.taskId)}`}>{entry.taskTitle || tx('task')}</Link>;
  }
  if (entry.conversationKind === 'channel' && entry.conversationId) {
    return <Link to={`/c/${entry.conversationId}`}>{entry.conversationName || tx('channel')}</Link>;
  }
  if (entry.conversationKind === 'dm' && entry.conversationOtherMemberId) {
    return <Link to={`/d/${entry.conversationOtherMemberId}`}>{tx('Direct message')}</Link>;
  }
  return <span>—</span>;
}

/** Every file of the workspace, with filtering, preview and deletion. */
export function FilesPage() {
  const tx = useTx();
  const lang = useLanguage();
  const qc = useQueryClient();
  const me = useMe().data;
  const files = useFiles();
  const [filter, setFilter] = useState('');
  const [deleting, setDeleting] = useState<ReadonlySet<string>>(new Set());

  const all = files.data?.files ?? [];
  const shown = filterFiles(all, filter);
  const missing = all.filter((f) => !f.exists).length;
  const viewable = shown.filter((f) => f.exists).map(asViewerFile);
  const open = (entry: FileEntry) => viewerStore.getState().openViewer(asViewerFile(entry), viewable);

  async function remove(entry: FileEntry) {
    const rowKey = fileRowKey(entry);
    if (deleting.has(rowKey)) return;
    if (!window.confirm(tx('Delete "{name}"? This removes the attachment and the file from storage.', { name: entry.name }))) return;
    setDeleting((prev) => new Set(prev).add(rowKey));
    try {
      await deleteFile(entry);
      await qc.refetchQueries({ queryKey: filesQueryOptions().queryKey });
    } catch (err) {
      window.alert(tx('Delete failed: {message}', { message: errorMessage(err) }));
    } finally {
      setDeleting((prev) => {
        const next = new Set(prev);
        next.delete(rowKey);
        return next;
      });
    }
  }

  return (
    <section className="tw-files-page">
      <header className="tw-page-head">
        <h1>{tx('Files')}</h1>
        <p className="tw-muted">
          {tx(countedPhrase(lang, all.length, { one: '{count} file', other: '{count} files' }), { count: all.length })}
          {missing > 0 ? (
            <span className="tw-error-text">
              {' · '}
              {tx(countedPhrase(lang, missing, { one: 'one\u0004{count} missing on disk', other: '{count} missing on disk' }), { count: missing })}
            </span>
          ) : null}
        </p>
        <LearnButton page="files" />
      </header>
      <input
        className="tw-filter"
        type="search"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
        placeholder={tx('Filter by name, type, sender, channel…')}
        aria-label={tx('Filter by name, type, sender, channel…')}
      />
      {files.isLoading ? (
        <p className="tw-muted">{tx('Loading…')}</p>
      ) : shown.length === 0 ? (
        <p className="tw-muted">{tx('No files yet. Drag-attach one in any message.')}</p>
      ) : (
        <ul className="tw-file-list">
          {shown.map((entry) => {
            const kind = attachmentKind(entry.contentType, entry.name);
            const rowKey = fileRowKey(entry);
            const busy = deleting.has(rowKey);
            return (
              <li key={rowKey} className={entry.exists ? 'tw-file-row' : 'tw-file-row missing'}>
                {entry.exists && isPicture(entry) ? (
                  <button type="button" className="tw-file-thumb" onClick={() => open(entry)} aria-label={entry.name}>
                    <img src={mediaUrl(entry.url)} alt="" loading="lazy" decoding="async" />
                  </button>
                ) : (
                  // The same square as a picture's thumbnail, so that every row's name starts at one line.
                  <span className="tw-file-glyph">
                    <KindIcon kind={kind} size={22} title={ATTACHMENT_BADGES[kind]} />
                  </span>
                )}
                <div className="tw-file-main">
                  {entry.exists ? (
                    <button type="button" className="tw-file-name tw-link-btn" onClick={() => open(entry)}>
                      {entry.name}
                    </button>
                  ) : (
                    <s className="tw-file-name">{entry.name}</s>
                  )}
                  <span className="tw-muted tw-small">
                    {formatFileSizeLong(entry.size, lang)} · {entry.contentType}
                    {entry.exists ? null : <span className="tw-error-text"> · {tx('missing')}</span>}
                  </span>
                  <span className="tw-muted tw-small">
                    <Place entry={entry} /> · {entry.author?.name || tx('unknown')}
                    {entry.author?.kind === 'agent' ? ` ${tx('agent')}` : ''} · {formatWhen(entry.ts, lang)}
                  </span>
                </div>
                <div className="tw-file-actions">
                  {entry.exists ? (
                    <button type="button" className="tw-btn" title={tx('Preview file')} onClick={() => open(entry)}>
                      {tx('Preview')}
                    </button>
                  ) : null}
                  {canDeleteFile(entry, me) ? (
                    <button type="button" className="tw-btn" title={tx('Delete file')} disabled={busy} onClick={() => void remove(entry)}>
                      {busy ? tx('Deleting…') : tx('Delete')}
                    </button>
                  ) : null}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
