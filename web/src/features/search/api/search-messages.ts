// The server's message search: the matches for a query, at most SEARCH_LIMIT of them.
import type { SearchAnswer, SearchMatch } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export const SEARCH_LIMIT = 12;

export async function searchMessages(query: string, signal?: AbortSignal): Promise<SearchMatch[]> {
  const params = new URLSearchParams({ q: query, limit: String(SEARCH_LIMIT) });
  const answer = await api.get<SearchAnswer>(`/search?${params.toString()}`, { signal });
  return Array.isArray(answer?.matches) ? answer.matches : [];
}
