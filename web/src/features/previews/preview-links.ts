// Which outside links of a message body get a preview card.
import { isPreviewableUrl } from './api/preview-rules';
import { apiBase } from '../../shared/api/server-origin';
import { markdownLinks } from '../../shared/markdown/render-message-html';

export const PREVIEW_LINKS_MAX = 3;

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

function withoutFragment(url: string): string {
  const hash = url.indexOf('#');
  return hash < 0 ? url : url.slice(0, hash);
}

// Every shown message asks for the excluded origins: the API's address is parsed again only when it changes.
let excludedFor: { page: string; api: string; origins: string[] } | null = null;

/** The page's own origin and the API's, whose links never get previews. */
export function defaultExcludedOrigins(): string[] {
  const page = typeof window !== 'undefined' && window.location?.origin ? window.location.origin : '';
  const base = apiBase();
  if (excludedFor?.page !== page || excludedFor.api !== base) {
    const origins: string[] = [];
    if (page) origins.push(page);
    const api = originOf(base);
    if (api) origins.push(api);
    excludedFor = { page, api: base, origins };
  }
  return [...excludedFor.origins];
}

/** Up to three previewable link addresses of a body, in order, compared without their fragment. */
export function extractPreviewLinks(markdown: string, excludedOrigins?: readonly string[]): string[] {
  // Every shown row asks, and most bodies have no link: the page's own origins are read at the first one.
  let excluded: Set<string> | null = null;
  const found: string[] = [];
  const seen = new Set<string>();
  for (const href of markdownLinks(markdown ?? '')) {
    if (!isPreviewableUrl(href)) continue;
    const origin = originOf(href);
    excluded ??= new Set(excludedOrigins ?? defaultExcludedOrigins());
    if (origin === null || excluded.has(origin)) continue;
    const key = withoutFragment(href);
    if (seen.has(key)) continue;
    seen.add(key);
    found.push(href);
    if (found.length >= PREVIEW_LINKS_MAX) return found;
  }
  return found;
}
