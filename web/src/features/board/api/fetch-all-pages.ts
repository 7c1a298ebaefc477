// Lists the server pages with cursors, read whole up to a fixed number of requests.
import { api } from '../../../shared/api/api-client';

/** At most this many requests per list; later pages are simply not loaded. */
export const PAGE_LIMIT = 50;

export type PageGetter = (path: string, signal?: AbortSignal) => Promise<unknown>;

export interface AllPages<T> {
  items: T[];
  /** The last answer read (null when none was). */
  last: Record<string, unknown> | null;
}

const defaultGet: PageGetter = (path, signal) => api.get(path, { signal });

/**
 * Every item of the paged list at `path` under `listKey`, in page order:
 * follows `nextCursor` while it is a non-empty text, at most `PAGE_LIMIT` requests. `onPage` hears
 * each page's items as soon as that page is read.
 */
export async function fetchAllPages<T>(
  path: string,
  listKey: string,
  options: { signal?: AbortSignal; get?: PageGetter; onPage?: (items: T[]) => void } = {},
): Promise<AllPages<T>> {
  const get = options.get ?? defaultGet;
  const items: T[] = [];
  let last: Record<string, unknown> | null = null;
  let cursor: string | null = null;
  for (let request = 0; request < PAGE_LIMIT; request++) {
    const address: string = cursor === null ? path : `${path}${path.includes('?') ? '&' : '?'}cursor=${encodeURIComponent(cursor)}`;
    const answer = await get(address, options.signal);
    const page = answer !== null && typeof answer === 'object' ? (answer as Record<string, unknown>) : {};
    last = page;
    const list = page[listKey];
    const pageItems = Array.isArray(list) ? (list as T[]) : [];
    items.push(...pageItems);
    options.onPage?.(pageItems);
    const next = page.nextCursor;
    if (typeof next !== 'string' || next === '') break;
    cursor = next;
  }
  return { items, last };
}
