import { useEffect, useMemo, useState } from 'react';
import './previews.css';
import { useProxiedImage } from './api/image-proxy';
import { fetchLinkPreview } from './api/link-preview';
import type { LinkPreview } from './api/preview-rules';
import { extractPreviewLinks } from './preview-links';

export const PREVIEW_WAIT_MS = 400;

function PreviewImage({ url }: { url: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  const src = useProxiedImage(url, () => setFailed(url));
  if (failed === url || !src) return null;
  return (
    <img
      className="tw-link-preview-image"
      src={src}
      alt=""
      loading="lazy"
      decoding="async"
      referrerPolicy="no-referrer"
      onError={() => setFailed(url)}
    />
  );
}

/** The preview of one link, asked for after a short wait; nothing while there is none. */
export function LinkPreviewCard({ url, memberId }: { url: string; memberId: string }) {
  const [shown, setShown] = useState<{ url: string; memberId: string; preview: LinkPreview } | null>(null);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      fetchLinkPreview(url, memberId).then(
        (preview) => {
          if (live) setShown(preview ? { url, memberId, preview } : null);
        },
        () => {
          if (live) setShown(null);
        },
      );
    }, PREVIEW_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [url, memberId]);

  if (!shown || shown.url !== url || shown.memberId !== memberId) return null;
  const { preview } = shown;
  const site = preview.siteName && preview.siteName !== preview.host ? preview.siteName : null;
  return (
    <a
      className={preview.title ? 'tw-link-preview' : 'tw-link-preview chip'}
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
    >
      {preview.title && preview.image ? <PreviewImage url={preview.image} /> : null}
      <span className="tw-link-preview-text">
        <span className="tw-link-preview-site" dir="auto">
          {site ? `${site} · ` : ''}
          {preview.host}
        </span>
        {preview.title ? (
          <span className="tw-link-preview-title" dir="auto">
            {preview.title}
          </span>
        ) : null}
        {preview.title && preview.description ? (
          <span className="tw-link-preview-desc" dir="auto">
            {preview.description}
          </span>
        ) : null}
      </span>
    </a>
  );
}

export interface LinkPreviewsProps {
  body: string;
  spectator: boolean;
  memberId: string | null | undefined;
}

/** Preview cards for up to three outside links of a message body; none for spectators. */
export function LinkPreviews({ body, spectator, memberId }: LinkPreviewsProps) {
  const links = useMemo(() => (spectator ? [] : extractPreviewLinks(body)), [body, spectator]);
  if (links.length === 0) return null;
  const member = memberId ?? '';
  return (
    <div className="tw-link-previews">
      {links.map((url) => (
        <LinkPreviewCard key={url} url={url} memberId={member} />
      ))}
    </div>
  );
}
