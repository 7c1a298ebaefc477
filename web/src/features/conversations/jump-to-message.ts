// Jumping to a message: load a window around it and seed its list.
import type { QueryClient } from '@tanstack/react-query';
import type { AroundWindow, Message } from '../../../../protocol/src/api';
import { fetchAroundMessage } from './api/message-api';
import type { MessagePages } from './message-pages';
import { seededList } from './message-patches';
import { messagesKey } from './api/query-keys';
import { refreshInFlight } from './refresh-messages';
import { flushLiveEvents } from './live-batch';

export interface JumpRequest {
  messageId: string;
  before?: number;
  after?: number;
}

export interface JumpResult {
  parentId: string | null;
  parentMessage: Message | null;
  targetId: string;
}

export type FetchAround = (conversationId: string, messageId: string, before: number, after: number) => Promise<AroundWindow>;

/** Orders the jumps of one screen: only the latest seeds its list. */
export interface JumpCounter {
  value: number;
}

/** Writes an around window into the list it belongs to, after cancelling fetches in flight for that list. */
export async function seedAroundMessage(queryClient: QueryClient, conversationId: string, window: AroundWindow): Promise<number> {
  const key = messagesKey(conversationId, window.parentId);
  await queryClient.cancelQueries({ queryKey: key, exact: true });
  flushLiveEvents(queryClient);
  let index = -1;
  queryClient.setQueryData<MessagePages>(key, (data) => {
    const seeded = seededList(data, window);
    index = seeded.index;
    return seeded.data;
  });
  return index;
}

export async function jumpToMessage(
  queryClient: QueryClient,
  counter: JumpCounter,
  conversationId: string | null | undefined,
  request: JumpRequest,
  fetchAround: FetchAround = fetchAroundMessage,
): Promise<JumpResult> {
  if (!conversationId) return { parentId: null, parentMessage: null, targetId: request.messageId };
  const ticket = ++counter.value;
  const window = await fetchAround(conversationId, request.messageId, request.before ?? 25, request.after ?? 25);
  const result: JumpResult = {
    parentId: window.parentId ?? null,
    parentMessage: window.parentMessage ?? null,
    targetId: window.targetId,
  };
  if (ticket !== counter.value) return result;
  // A refresh landing after the seed would overwrite the window: wait for it.
  await refreshInFlight(queryClient, conversationId, result.parentId);
  if (ticket !== counter.value) return result;
  await seedAroundMessage(queryClient, conversationId, window);
  return result;
}
