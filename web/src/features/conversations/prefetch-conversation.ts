// Loads, ahead of the screens, the conversation a page address opens. It imports no rendering code, so the
// page's first requests can start before the rest of its scripts have run.
import type { QueryClient } from '@tanstack/react-query';
import { conversationQueryOptions, conversationsQueryOptions } from './api/conversation-queries';
import { messagesQueryOptions } from './api/messages-query';
import { homeChannelOf } from './home-channel';

/** The conversation a conversation's address ("/c/{id}") names, or null for any other address. */
function addressedConversation(path: string): string | null {
  const match = /^\/c\/([^/?#]+)$/.exec(path);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]!);
  } catch {
    return null;
  }
}

/** Whether a page address opens a conversation: the home address or a conversation's own. */
export function opensConversation(path: string): boolean {
  return path === '/' || addressedConversation(path) !== null;
}

/**
 * Starts loading the newest messages of the conversation a page address opens, so the requests run
 * beside the page's own start (its scripts, language and sign-in check) instead of after it: "/c/{id}"
 * opens that conversation; "/" opens, once the conversation list is in (loaded here too), the listed
 * channel `launched()` names (the one a launch link leads to) or else the first channel, as the home
 * address does. The screens' queries take the answers over; a failure (signed out) leaves them to load
 * as usual. Settles with the conversation whose messages it asked for (null for none) when the answers
 * are in or a request failed (at once for any other address).
 */
export async function prefetchConversationAt(queryClient: QueryClient, path: string, launched: () => string | null = () => null): Promise<string | null> {
  let id: string;
  if (path === '/') {
    await queryClient.prefetchQuery(conversationsQueryOptions());
    const list = queryClient.getQueryData(conversationsQueryOptions().queryKey)?.conversations;
    const target = Array.isArray(list) ? homeChannelOf(list, launched()) : null;
    if (!target) return null;
    id = target;
  } else {
    const addressed = addressedConversation(path);
    if (addressed === null) return null;
    id = addressed;
  }
  // Its newest messages and its details (the header's name and topic), side by side.
  await Promise.all([queryClient.prefetchInfiniteQuery(messagesQueryOptions(id, null)), queryClient.prefetchQuery(conversationQueryOptions(id))]);
  return id;
}
