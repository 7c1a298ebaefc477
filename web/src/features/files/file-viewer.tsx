import DOMPurify from 'dompurify';
import './files.css';
import { ChevronLeft, ChevronRight, Download, ExternalLink, LoaderCircle, X } from 'lucide-react';
import { useEffect, useMemo, useState, type MouseEvent, type ReactNode } from 'react';
import { errorMessage } from '../../shared/api/error-message';
import { mediaUrl } from '../../shared/api/media-url';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { renderMessageHtml } from '../../shared/markdown/render-message-html';
import { Modal } from '../../shared/ui/modal';
import { fetchFileBlob, fetchFileText } from './api/file-content';
import { formatFileSize, viewerKind } from './file-kinds';
import { htmlPreviewFrame } from './html-preview';
import { useViewerStore, type ViewerFile } from './viewer-store';

/** Whether an address is on another origin than the page's, where a link's download name is not honoured. */
function isOtherOrigin(address: string): boolean {
  try {
    return new URL(address, window.location.href).origin !== window.location.origin;
  } catch {
    return false;
  }
}

/**
 * Saves a file under its name from a blob of the page's own. A link's download
 * name holds only on the page's origin; the server's files on another origin
 * (the desktop shell's case) would otherwise open as a navigation instead.
 */
export async function saveFile(address: string, name: string): Promise<void> {
  const href = URL.createObjectURL(await fetchFileBlob(address));
  const link = document.createElement('a');
  link.href = href;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download reads the blob after the click returns.
  setTimeout(() => URL.revokeObjectURL(href), 60_000);
}

function DownloadLink({ url, name, className, label, children }: { url: string; name: string; className: string; label?: string; children: ReactNode }) {
  const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
    if (!isOtherOrigin(url)) return;
    e.preventDefault();
    saveFile(url, name).catch((err: unknown) => window.alert(errorMessage(err)));
  };
  return (
    <a className={className} href={url} download={name} title={label} aria-label={label} onClick={onClick}>
      {children}
    </a>
  );
}

type TextState = { url: string; status: 'loading' } | { url: string; status: 'ok'; text: string } | { url: string; status: 'error'; error: unknown };

function useFileText(url: string, enabled: boolean): TextState | null {
  const [state, setState] = useState<TextState | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    setState({ url, status: 'loading' });
    fetchFileText(url).then(
      (text) => {
        if (live) setState({ url, status: 'ok', text });
      },
      (error: unknown) => {
        if (live) setState({ url, status: 'error', error });
      },
    );
    // A result that arrives after the file changed is dropped.
    return () => {
      live = false;
    };
  }, [url, enabled]);
  if (!enabled) return null;
  return state && state.url === url ? state : { url, status: 'loading' };
}

function Spinner() {
  const tx = useTx();
  return (
    <div className="tw-viewer-loading" role="status" aria-label={tx('Loading')}>
      <LoaderCircle className="tw-spin" size={28} aria-hidden="true" />
    </div>
  );
}

type FetchedAs = 'text' | 'markdown' | 'html';

function FetchedBody({ url, name, as }: { url: string; name: string; as: FetchedAs }) {
  const tx = useTx();
  const state = useFileText(url, true);
  const html = useMemo(
    () => (as === 'markdown' && state?.status === 'ok' ? DOMPurify.sanitize(renderMessageHtml(state.text)) : ''),
    [as, state],
  );
  if (!state || state.status === 'loading') return <Spinner />;
  if (state.status === 'error') {
    return (
      <div className="tw-viewer-error" role="alert">
        <strong>{tx("Couldn't load file")}</strong>
        <span>{errorMessage(state.error)}</span>
      </div>
    );
  }
  if (as === 'html') return <iframe className="tw-viewer-frame" {...htmlPreviewFrame(state.text, name)} />;
  if (as === 'markdown') return <div className="tw-viewer-markdown tw-md" dangerouslySetInnerHTML={{ __html: html }} />;
  return (
<pre className="tw-viewer-text">{state.text}</pre>
  );
}

function ViewerBody({ file }: { file: ViewerFile }) {
  const tx = useTx();
  const url = mediaUrl(file.url);
  const kind = viewerKind(file.contentType, file.name);
  switch (kind) {
    case 'image':
      return <img className="tw-viewer-image" src={url} alt={file.name} />;
    case 'video':
      return <video className="tw-viewer-media" src={url} controls aria-label={file.name} />;
    case 'audio':
      return <audio className="tw-viewer-media" src={url} controls aria-label={file.name} />;
    case 'pdf':
      return <iframe className="tw-viewer-frame" src={url} title={file.name} />;
    case 'html':
      return <FetchedBody key={url} url={url} name={file.name} as="html" />;
    case 'markdown':
      return <FetchedBody key={url} url={url} name={file.name} as="markdown" />;
    case 'text':
      return <FetchedBody key={url} url={url} name={file.name} as="text" />;
    default:
      return (
        <div className="tw-viewer-none">
          <strong>{tx('Preview not available')}</strong>
          <p>
            {tx("This file type ({type}) can't be previewed in the browser. Download it to open locally.", {
              type: file.contentType || 'unknown',
            })}
          </p>
          <DownloadLink className="tw-btn tw-btn-primary" url={url} name={file.name}>
            {tx('Download')}
          </DownloadLink>
        </div>
      );
  }
}

/** The full-window viewer of the file the UI store has open, with its siblings. */
export function FileViewer() {
  const file = useViewerStore((s) => s.viewerFile);
  const siblings = useViewerStore((s) => s.viewerSiblings);
  const openViewer = useViewerStore((s) => s.openViewer);
  const closeViewer = useViewerStore((s) => s.closeViewer);
  const tx = useTx();
  const lang = useLanguage();

  const list = siblings ?? [];
  const index = file ? list.findIndex((f) => f.key === file.key) : -1;
  const many = list.length >= 2 && index >= 0;
  const prev = many && index > 0 ? list[index - 1]! : null;
  const next = many && index < list.length - 1 ? list[index + 1]! : null;

  useEffect(() => {
    if (!file) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeViewer();
      } else if (e.key === 'ArrowLeft' && prev) {
        openViewer(prev, siblings);
      } else if (e.key === 'ArrowRight' && next) {
        openViewer(next, siblings);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [file, prev, next, siblings, openViewer, closeViewer]);

  if (!file) return null;
  const url = mediaUrl(file.url);
  const parts = [file.contentType || 'file'];
  if (file.size > 0) parts.push(formatFileSize(file.size, lang));
  if (many) parts.push(tx('{n} of {total}', { n: index + 1, total: list.length }));

  // The shared dialog keeps the focus inside while the viewer is open and gives it back to the file that
  // opened it.
  return (
    <Modal onClose={closeViewer} label={file.name} className="tw-viewer" backdropClassName="tw-viewer-backdrop">
      <div className="tw-viewer-head">
        <div className="tw-viewer-title">
          <strong title={file.name}>{file.name}</strong>
          <span className="tw-muted tw-small">{parts.join(' · ')}</span>
        </div>
        <a className="tw-icon-btn" href={url} target="_blank" rel="noopener noreferrer" title={tx('Open in new tab')} aria-label={tx('Open in new tab')}>
          <ExternalLink size={18} aria-hidden="true" />
        </a>
        <DownloadLink className="tw-icon-btn" url={url} name={file.name} label={tx('Download')}>
          <Download size={18} aria-hidden="true" />
        </DownloadLink>
        <button type="button" className="tw-icon-btn" onClick={closeViewer} title={tx('Close (Esc)')} aria-label={tx('Close (Esc)')}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      <div className="tw-viewer-stage">
        {prev ? (
          <button type="button" className="tw-viewer-side prev" onClick={() => openViewer(prev, siblings)} title={tx('Previous (←)')} aria-label={tx('Previous (←)')}>
            <ChevronLeft size={24} aria-hidden="true" className="tw-flip-rtl" />
          </button>
        ) : null}
        <div className="tw-viewer-body">
          <ViewerBody key={file.key} file={file} />
        </div>
        {next ? (
          <button type="button" className="tw-viewer-side next" onClick={() => openViewer(next, siblings)} title={tx('Next (→)')} aria-label={tx('Next (→)')}>
            <ChevronRight size={24} aria-hidden="true" className="tw-flip-rtl" />
          </button>
        ) : null}
      </div>
    </Modal>
  );
}
