// Sending a message with an optimistic copy in its list.
import type { QueryClient } from '@tanstack/react-query';
import type { Message, SentMessage } from '../../../../protocol/src/api';
import { postMessage, type SendInput } from './api/message-api';
import { hasMessage, hasPages, OPTIMISTIC_PREFIX, type MessagePages } from './message-pages';
import { appendMessage, removeMessage } from './message-patches';
import { messagesKey } from './api/query-keys';
import { gapOf, holdConfirmed } from './resync-gaps';
import { flushLiveEvents } from './live-batch';
import { settleCopy } from './settled-copies';
import { copyInFlight } from './copies-in-flight';

export interface SendDeps {
  post: (conversationId: string, parentId: string | null, input: SendInput) => Promise<SentMessage>;
  now: () => number;
  random: () => number;
}

const defaultDeps: SendDeps = { post: postMessage, now: Date.now, random: Math.random };

export function optimisticId(random: () => number = Math.random): string {
  let text = '';
  while (text.length < 10) text += random().toString(36).slice(2);
  return OPTIMISTIC_PREFIX + text.slice(0, 10);
}

export function optimisticMessage(
  conversationId: string | null | undefined,
  parentId: string | null | undefined,
  input: Pick<SendInput, 'bodyMd' | 'attachments'>,
  deps: Pick<SendDeps, 'now' | 'random'> = defaultDeps,
): Message {
  return {
    id: optimisticId(deps.random),
    conversationId: conversationId ?? '',
    memberId: 'me',
    parentId: parentId ?? null,
    bodyMd: input.bodyMd,
    attachmentsJson: input.attachments ?? [],
    mentions: [],
    ts: new Date(deps.now()).toISOString(),
    reactions: [],
    replyCount: 0,
  };
}

/**
 * Shows the message at once as an optimistic copy, posts it, and then swaps
 * the copy for the server's message (unless its realtime event came first).
 * A failure removes only the copy and rejects, so the composer keeps the text.
 */
export async function sendMessage(
  queryClient: QueryClient,
  conversationId: string,
  parentId: string | null | undefined,
  input: SendInput,
  deps: SendDeps = defaultDeps,
): Promise<Message> {
  const parent = parentId ?? null;
  const key = messagesKey(conversationId, parent);
  const copy = optimisticMessage(conversationId, parent, input, deps);
  if (hasPages(queryClient.getQueryData<MessagePages>(key))) {
    await queryClient.cancelQueries({ queryKey: key, exact: true });
  } else {
    // The list's first page is still on its way: cancelling it would leave the
    // list holding only this message, its history never loaded. The copy goes
    // in once that page is there.
    const query = queryClient.getQueryCache().find({ queryKey: key, exact: true });
    if (query && query.state.fetchStatus === 'fetching') await query.fetch().catch(() => undefined);
  }
  flushLiveEvents(queryClient);
  queryClient.setQueryData<MessagePages>(key, (data) => appendMessage(data, copy));
  const answered = copyInFlight(queryClient, JSON.stringify(key), copy);
  let sent: SentMessage;
  try {
    sent = await deps.post(conversationId, parent, input);
  } catch (err) {
    answered();
    settleCopy(copy.id);
    queryClient.setQueryData<MessagePages>(key, (data) => removeMessage(data, copy.id));
    throw err;
  }
  const message = sent.message;
  // Its own event may be waiting for the frame: written first, so the message goes in once.
  flushLiveEvents(queryClient);
  answered();
  const gap = gapOf(queryClient, JSON.stringify(key));
  if (gap) {
    // The list is waiting for its refresh after a resync: the confirmed message waits with the others,
    // and the copy stands for it until then.
    if (!hasMessage(queryClient.getQueryData<MessagePages>(key), message.id)) holdConfirmed(gap, copy.id, message);
    else {
      settleCopy(copy.id);
      queryClient.setQueryData<MessagePages>(key, (data) => removeMessage(data, copy.id));
    }
    return message;
  }
  settleCopy(copy.id);
  queryClient.setQueryData<MessagePages>(key, (data) => {
    const without = removeMessage(data, copy.id);
    return hasMessage(without, message.id) ? without : appendMessage(without, message);
  });
  return message;
}
