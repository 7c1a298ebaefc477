// What the search box does with the server's matches: the snippets' markup, where a match opens, and the
// results of one mount.
import type { SearchMatch } from '../../../../protocol/src/api';
import { escapeHtml } from '../../shared/markdown/escape-html';

const escapePiece = (text: string) => escapeHtml(text).replace(/'/g, '&#39;');

export const SEARCH_MIN_CHARS = 3;
export const SEARCH_DEBOUNCE_MS = 220;
export const SEARCH_CACHE_MAX = 40;

/** The separator the server puts around every matched passage of a snippet. */
export const MATCH_MARK = '\u2063';

/** A snippet as markup: every piece escaped, the matched ones (odd pieces) in `mark`. */
export function snippetHtml(snippet: string): string {
  return (snippet ?? '')
    .split(MATCH_MARK)
    .map((piece, i) => (i % 2 === 1 ? `<mark>${escapePiece(piece)}</mark>` : escapePiece(piece)))
    .join('');
}

/** Where a match opens: its channel or direct conversation, with the message to show. */
export function matchPath(match: SearchMatch, ownMemberId: string | null | undefined): string | null {
  const conv = match.conversation;
  if (!conv?.id) return null;
  const m = `?m=${encodeURIComponent(match.id)}`;
  if (conv.kind === 'channel') return `/c/${conv.id}${m}`;
  if (conv.kind === 'dm') {
    const other = conv.otherMemberId ?? ownMemberId;
    return other ? `/d/${other}${m}` : null;
  }
  return null;
}

/** Query results of one mount, first in first out. */
export class SearchCache {
  private readonly entries = new Map<string, SearchMatch[]>();
  constructor(private readonly max = SEARCH_CACHE_MAX) {}
  get(query: string): SearchMatch[] | undefined {
    return this.entries.get(query);
  }
  set(query: string, matches: SearchMatch[]): void {
    this.entries.delete(query);
    this.entries.set(query, matches);
    while (this.entries.size > this.max) this.entries.delete(this.entries.keys().next().value!);
  }
  get size(): number {
    return this.entries.size;
  }
}
