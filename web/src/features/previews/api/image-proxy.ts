import { useEffect, useState } from 'react';
import { apiBase, sessionMode } from '../../../shared/api/server-origin';
import { tokenStore } from '../../../shared/api/token-store';

const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

export function imageProxyUrl(base: string, url: string): string {
  return `${base.replace(/\/+$/, '')}/image-proxy?url=${encodeURIComponent(url)}`;
}

/** Loads an outside picture through the server's proxy with the bearer token; never sends cookies or a referrer. */
export async function fetchProxiedImage(
  url: string,
  { apiBase: base, token }: { apiBase: string; token: string | null },
  signal?: AbortSignal,
): Promise<Blob> {
  const init: RequestInit = { credentials: 'omit', referrerPolicy: 'no-referrer', referrer: '' };
  if (token) init.headers = { authorization: 'Bearer ' + token };
  if (signal) init.signal = signal;
  const res = await fetch(imageProxyUrl(base, url), init);
  if (res.status < 200 || res.status > 299) throw new Error(`image proxy ${res.status}`);
  const type = (res.headers.get('content-type') ?? '').split(';')[0]!.trim().toLowerCase();
  if (!IMAGE_TYPES.has(type)) throw new Error('not an image');
  return res.blob();
}

export interface ObjectUrlCache {
  /**
   * The object address for a key, loading it once. With `hold`, the caller
   * holds the entry until it calls `release`: an entry that a mounted picture
   * shows is never released from under it.
   */
  load(key: string, loader: () => Promise<Blob>, hold?: boolean): Promise<string>;
  release(key: string): void;
  size(): number;
}

interface Entry {
  url: string;
  holders: number;
}

export interface ObjectUrlApi {
  create: (blob: Blob) => string;
  revoke: (url: string) => void;
}

const browserUrls: ObjectUrlApi = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

/**
 * Object addresses in least-recently-used order, at most `max` of them unless
 * more are held; eviction releases the least recent entry nobody holds.
 */
export function createObjectUrlCache(max: number, urls: ObjectUrlApi = browserUrls): ObjectUrlCache {
  const entries = new Map<string, Entry>();
  const pending = new Map<string, { promise: Promise<string>; holds: number }>();

  function evict(): void {
    if (entries.size <= max) return;
    for (const [key, entry] of entries) {
      if (entries.size <= max) break;
      if (entry.holders > 0) continue;
      entries.delete(key);
      urls.revoke(entry.url);
    }
  }

  return {
    load(key, loader, hold = false) {
      const cached = entries.get(key);
      if (cached) {
        entries.delete(key);
        entries.set(key, cached);
        if (hold) cached.holders++;
        return Promise.resolve(cached.url);
      }
      const inFlight = pending.get(key);
      if (inFlight) {
        if (hold) inFlight.holds++;
        return inFlight.promise;
      }
      const slot = { holds: hold ? 1 : 0, promise: Promise.resolve('') };
      slot.promise = (async () => {
        try {
          const blob = await loader();
          const url = urls.create(blob);
          entries.set(key, { url, holders: slot.holds });
          evict();
          return url;
        } finally {
          pending.delete(key);
        }
      })();
      pending.set(key, slot);
      return slot.promise;
    },
    release(key) {
      const entry = entries.get(key);
      if (!entry || entry.holders === 0) return;
      entry.holders--;
      evict();
    },
    size: () => entries.size,
  };
}

export const proxiedImages = createObjectUrlCache(48);

/**
 * The source address of an outside picture: in token sessions an object
 * address from the shared cache (null while loading), in cookie sessions the
 * proxy address itself, which the browser's cookie authorises.
 */
export function useProxiedImage(url: string, onFailure?: (error: unknown) => void): string | null {
  const token = sessionMode() === 'token';
  const [source, setSource] = useState<{ url: string; src: string } | null>(null);

  useEffect(() => {
    if (!token) return;
    let live = true;
    let held = false;
    proxiedImages
      .load(url, () => fetchProxiedImage(url, { apiBase: apiBase(), token: tokenStore.get() }), true)
      .then(
        (src) => {
          if (!live) {
            proxiedImages.release(url);
            return;
          }
          held = true;
          setSource({ url, src });
        },
        (err: unknown) => {
          if (live) onFailure?.(err);
        },
      );
    return () => {
      live = false;
      if (held) proxiedImages.release(url);
    };
    // onFailure is a callback of the moment: a new one must not reload the picture.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  }, [url, token]);

  if (!token) return imageProxyUrl(apiBase(), url);
  return source && source.url === url ? source.src : null;
}
