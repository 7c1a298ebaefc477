import { useEffect, useMemo, useState } from 'react';
import './previews.css';
import { useProxiedImage } from './api/image-proxy';
import { fetchLinkPreview, peekLinkPreview } from './api/link-preview';
import type { LinkPreview } from './api/preview-rules';
import { extractPreviewLinks } from './preview-links';

export const PREVIEW_WAIT_MS = 400;

function PreviewImage({ url }: { url: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  const src = useProxiedImage(url, () => setFailed(url));
  if (failed === url) return null;
  // The picture's square is there before the picture, so the text beside it does not move when it comes.
  return (
    <span className="tw-link-preview-slot">
      {src ? (
        <img
          className="tw-link-preview-image"
          src={src}
          alt=""
          loading="lazy"
          decoding="async"
          referrerPolicy="no-referrer"
          onError={() => setFailed(url)}
        />
      ) : null}
    </span>
  );
}

interface Shown {
  url: string;
  memberId: string;
  preview: LinkPreview;
}

/** The answer the page already holds for a link: shown, none (null), or undefined when it has yet to ask. */
function heldPreview(url: string, memberId: string): Shown | null | undefined {
  const preview = peekLinkPreview(url, memberId);
  return preview ? { url, memberId, preview } : preview;
}

/** The preview of one link, asked for after a short wait; nothing while there is none. */
export function LinkPreviewCard({ url, memberId }: { url: string; memberId: string }) {
  // A preview the page already holds (its row scrolled back into view, the link shown in another message)
  // is there from the row's first drawing, so the row does not grow under the reader a moment later.
  const [shown, setShown] = useState<Shown | null>(() => heldPreview(url, memberId) ?? null);

  useEffect(() => {
    const held = heldPreview(url, memberId);
    if (held !== undefined) {
      setShown((s) => (s?.url === url && s.memberId === memberId && s.preview === held?.preview ? s : held));
      return;
    }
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
  const withImage = !!preview.title && !!preview.image;
  // A card with a picture keeps the picture's height even when the picture fails and is left out.
  const classes = !preview.title ? 'tw-link-preview chip' : withImage ? 'tw-link-preview has-image' : 'tw-link-preview';
  return (
    <a
      className={classes}
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
    >
      {withImage ? <PreviewImage url={preview.image!} /> : null}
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
