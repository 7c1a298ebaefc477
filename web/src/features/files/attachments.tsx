import type { Attachment } from '../../../../protocol/src/api';
import './files.css';
import { mediaUrl } from '../../shared/api/media-url';
import { ATTACHMENT_BADGES, attachmentKind, formatFileSize } from './file-kinds';
import { useLanguage } from '../../shared/i18n/hooks';
import { KindIcon } from './kind-icon';
import { viewerStore } from './viewer-store';

export interface AttachmentsProps {
  files: readonly Attachment[] | null | undefined;
  /** Opens the viewer; the page's UI store by default. */
  onOpen?: (file: Attachment, siblings: readonly Attachment[]) => void;
}

const openInStore = (file: Attachment, siblings: readonly Attachment[]) => viewerStore.getState().openViewer(file, siblings);

/** A message's (or comment's) files: pictures first as thumbnails, then the rest as rows. */
export function Attachments({ files, onOpen = openInStore }: AttachmentsProps) {
  const lang = useLanguage();
  if (!files || files.length === 0) return null;
  const pictures = files.filter((f) => (f.contentType ?? '').toLowerCase().startsWith('image/'));
  const others = files.filter((f) => !pictures.includes(f));
  return (
    <div className="tw-attachments">
      {pictures.length > 0 ? (
        <div className="tw-attachment-thumbs">
          {pictures.map((file) => {
            const size = formatFileSize(file.size, lang);
            const sized = typeof file.width === 'number' && typeof file.height === 'number';
            return (
              <button
                key={file.key}
                type="button"
                className="tw-attachment-thumb"
                title={size ? `${file.name} · ${size}` : file.name}
                onClick={() => onOpen(file, files)}
              >
                <img
                  src={mediaUrl(file.url)}
                  alt={file.name}
                  loading="lazy"
                  decoding="async"
                  {...(sized ? { width: file.width, height: file.height } : {})}
                />
                <span className="tw-attachment-thumb-name">{file.name}</span>
                {size ? <span className="tw-attachment-thumb-size">{size}</span> : null}
              </button>
            );
          })}
        </div>
      ) : null}
      {others.map((file) => {
        const kind = attachmentKind(file.contentType, file.name);
        return (
          <button key={file.key} type="button" className="tw-attachment-row" onClick={() => onOpen(file, files)}>
            <KindIcon kind={kind} />
            <span className="tw-attachment-name">{file.name}</span>
            <span className={`tw-attachment-badge kind-${kind}`}>{ATTACHMENT_BADGES[kind]}</span>
            <span className="tw-attachment-size">{formatFileSize(file.size, lang)}</span>
          </button>
        );
      })}
    </div>
  );
}
