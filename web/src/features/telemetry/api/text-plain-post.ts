/** Sends one report body to an address; never throws and never waits. */
export type PostFunction = (url: string, body: string) => void;

type Beacon = (url: string, data: Blob) => boolean;
type Fetch = (url: string, init: RequestInit) => Promise<unknown>;
type BlobConstructor = new (parts: BlobPart[], options?: BlobPropertyBag) => Blob;

/**
 * Reports leave as plain text, so no preflight is needed, and they survive
 * the page being closed: a beacon when the platform accepts one, else a
 * keep-alive fetch without credentials whose outcome nobody waits for.
 */
export function textPlainPost(beacon: Beacon | undefined, fetchFn: Fetch, BlobType: BlobConstructor): PostFunction {
  return (url, body) => {
    if (beacon) {
      try {
        if (beacon(url, new BlobType([body], { type: 'text/plain' }))) return;
      } catch {
        // Fall back to fetch.
      }
    }
    try {
      void Promise.resolve(
        fetchFn(url, { method: 'POST', headers: { 'content-type': 'text/plain' }, body, keepalive: true, credentials: 'omit' }),
      ).catch(() => undefined);
    } catch {
      // A report that cannot be sent is lost.
    }
  };
}

/** The page's own post function, or null outside a window. */
export function pagePost(): PostFunction | null {
  if (typeof window === 'undefined' || typeof fetch !== 'function') return null;
  const nav = typeof navigator !== 'undefined' ? navigator : undefined;
  const beacon = nav && typeof nav.sendBeacon === 'function' ? (url: string, data: Blob) => nav.sendBeacon(url, data) : undefined;
  return textPlainPost(beacon, (url, init) => fetch(url, init), Blob);
}

/** The page's post function that always fetches (for a request that is no beacon), or null outside a window. */
export function pageFetchPost(): PostFunction | null {
  if (typeof window === 'undefined' || typeof fetch !== 'function') return null;
  return textPlainPost(undefined, (url, init) => fetch(url, init), Blob);
}
