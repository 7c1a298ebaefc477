import { api } from '../../../shared/api/api-client';
import { isPreviewableUrl, normalizePreview, type LinkPreview } from './preview-rules';
import { apiBase } from '../../../shared/api/server-origin';
import { tokenStore } from '../../../shared/api/token-store';

export const PREVIEW_TTL_MS = 3_600_000;
export const EMPTY_PREVIEW_TTL_MS = 300_000;

export interface LinkPreviewCache {
  get(url: string): Promise<LinkPreview | null>;
  /** What the cache already knows of an address, without asking: its preview, none, or undefined when unknown. */
  peek(url: string): LinkPreview | null | undefined;
}

/** The cache's key of an address (the address without its fragment), or null when it has none. */
function cacheKey(url: string): string | null {
  try {
    const parsed = new URL(url);
    parsed.hash = '';
    return parsed.href;
  } catch {
    return null;
  }
}

interface Stored {
  preview: LinkPreview | null;
  expires: number;
}

/** Link previews per address (without fragment), shared while in flight, kept 1 h with a title and 5 min without. */
export function createLinkPreviewCache({
  load,
  now = Date.now,
  maxEntries = 500,
}: {
  load: (key: string) => Promise<unknown>;
  now?: () => number;
  maxEntries?: number;
}): LinkPreviewCache {
  const entries = new Map<string, Stored>();
  const inFlight = new Map<string, Promise<LinkPreview | null>>();
  let disabled = false;

  return {
    peek(url) {
      if (disabled || !isPreviewableUrl(url)) return null;
      const key = cacheKey(url);
      if (key === null) return null;
      const stored = entries.get(key);
      return stored && stored.expires > now() ? stored.preview : undefined;
    },
    get(url) {
      if (disabled || !isPreviewableUrl(url)) return Promise.resolve(null);
      const key = cacheKey(url);
      if (key === null) return Promise.resolve(null);
      const stored = entries.get(key);
      if (stored) {
        entries.delete(key);
        if (stored.expires > now()) {
          entries.set(key, stored);
          return Promise.resolve(stored.preview);
        }
      }
      const pending = inFlight.get(key);
      if (pending) return pending;
      const run = (async () => {
        let preview: LinkPreview | null;
        try {
          const answer = await load(key);
          preview = normalizePreview((answer as { preview?: unknown } | null)?.preview);
        } catch (err) {
          if (err instanceof Error && err.message === 'link_preview_disabled') {
            disabled = true;
            entries.clear();
          }
          preview = null;
        } finally {
          inFlight.delete(key);
        }
        if (disabled) return null;
        entries.set(key, { preview, expires: now() + (preview?.title ? PREVIEW_TTL_MS : EMPTY_PREVIEW_TTL_MS) });
        while (entries.size > maxEntries) entries.delete(entries.keys().next().value!);
        return preview;
      })();
      inFlight.set(key, run);
      return run;
    },
  };
}

const MAX_CACHES = 4;
const caches = new Map<string, LinkPreviewCache>();

const cacheId = (memberKey: string) => `${apiBase()}\n${tokenStore.get() ?? 'cookie'}\n${memberKey}`;

/** What the cache of the current server, session and member already holds for an address (see `peek`). */
export function peekLinkPreview(url: string, memberKey: string): LinkPreview | null | undefined {
  return caches.get(cacheId(memberKey))?.peek(url);
}

/** The preview of an address, from the cache of the current server, session and member. */
export function fetchLinkPreview(url: string, memberKey: string): Promise<LinkPreview | null> {
  const id = cacheId(memberKey);
  let cache = caches.get(id);
  if (!cache) {
    cache = createLinkPreviewCache({ load: (key) => api.get(`/link-preview?url=${encodeURIComponent(key)}`) });
    caches.set(id, cache);
    while (caches.size > MAX_CACHES) caches.delete(caches.keys().next().value!);
  }
  return cache.get(url);
}
