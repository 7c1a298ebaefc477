// Which outside links of a message body get a preview card.
import MarkdownIt from 'markdown-it';
import { isPreviewableUrl } from './api/preview-rules';
import { apiBase } from '../../shared/api/server-origin';

export const PREVIEW_LINKS_MAX = 3;

/** A renderer of its own, used only to find the links a body would render. */
const links = new MarkdownIt({ html: false, linkify: true, breaks: true });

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

/** The page's own origin and the API's, whose links never get previews. */
export function defaultExcludedOrigins(): string[] {
  const out: string[] = [];
  if (typeof window !== 'undefined' && window.location?.origin) out.push(window.location.origin);
  const api = originOf(apiBase());
  if (api) out.push(api);
  return out;
}

/** Up to three previewable link addresses of a body, in order, compared without their fragment. */
export function extractPreviewLinks(markdown: string, excludedOrigins: readonly string[] = defaultExcludedOrigins()): string[] {
  const excluded = new Set(excludedOrigins);
  const found: string[] = [];
  const seen = new Set<string>();
  for (const block of links.parse(markdown ?? '', {})) {
    for (const token of block.children ?? []) {
      if (token.type !== 'link_open') continue;
      const href = token.attrGet('href');
      if (!href || !isPreviewableUrl(href)) continue;
      const origin = originOf(href);
      if (origin === null || excluded.has(origin)) continue;
      const key = withoutFragment(href);
      if (seen.has(key)) continue;
      seen.add(key);
      found.push(href);
      if (found.length >= PREVIEW_LINKS_MAX) return found;
    }
  }
  return found;
}
