import { ImageOff } from 'lucide-react';
import './previews.css';
import { useState } from 'react';
import { useProxiedImage } from './api/image-proxy';
import { useTx } from '../../shared/i18n/hooks';
import type { ImageCard as Card } from './image-cards';

function hostOf(url: string): string | null {
  try {
    const host = new URL(url).host.replace(/[A-Z]/g, (c) => c.toLowerCase());
    return host === '' ? null : host;
  } catch {
    return null;
  }
}

/** What a card is called for assistive technology and as its picture's alt text. */
export function cardLabel(card: Card): string {
  return card.alt ?? card.title ?? card.source ?? hostOf(card.url) ?? card.url;
}

type LoadState = 'loading' | 'ok' | 'failed';

/** One outside picture, loaded through the server's image proxy. */
export function ImageCard({ card }: { card: Card }) {
  const tx = useTx();
  const [state, setState] = useState<{ url: string; value: LoadState }>({ url: card.url, value: 'loading' });
  const current: LoadState = state.url === card.url ? state.value : 'loading';
  const fail = () => setState({ url: card.url, value: 'failed' });
  const src = useProxiedImage(card.url, fail);
  const label = cardLabel(card);
  return (
    <a
      className={`tw-image-card ${current}`}
      href={card.link ?? card.url}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
      aria-label={label}
      title={label}
    >
      <span className="tw-image-card-pic">
        {current === 'failed' ? (
          <span className="tw-image-card-failed">
            <ImageOff size={20} aria-hidden="true" />
            <span>{tx('Image unavailable')}</span>
          </span>
        ) : src ? (
          <img
            src={src}
            alt={label}
            loading="lazy"
            decoding="async"
            referrerPolicy="no-referrer"
            onLoad={() => setState({ url: card.url, value: 'ok' })}
            onError={fail}
          />
        ) : null}
      </span>
      {card.title || card.source ? (
        <span className="tw-image-card-text">
          {card.title ? <span className="tw-image-card-title">{card.title}</span> : null}
          {card.source ? <span className="tw-image-card-source">{card.source}</span> : null}
        </span>
      ) : null}
    </a>
  );
}

/** The grid of an image-card block. */
export function ImageCards({ cards }: { cards: readonly Card[] }) {
  if (cards.length === 0) return null;
  return (
    <div className={cards.length === 1 ? 'tw-image-cards single' : 'tw-image-cards'}>
      {cards.map((card) => (
        <ImageCard key={card.url} card={card} />
      ))}
    </div>
  );
}
