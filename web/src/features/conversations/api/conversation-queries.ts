// The query options of the conversation list, one conversation and a conversation's pins. Hooks,
// prefetches and tests take their keys from here or from query-keys.ts.
import { queryOptions } from '@tanstack/react-query';
import { fetchConversation, fetchConversations, fetchPins } from './message-api';
import { conversationKey, conversationsKey, pinsKey } from './query-keys';

const FRESH_MS = 15000;

export const conversationsQueryOptions = () =>
  queryOptions({ queryKey: conversationsKey, queryFn: ({ signal }) => fetchConversations(signal), staleTime: FRESH_MS });

export const conversationQueryOptions = (id: string | null | undefined) =>
  queryOptions({
    queryKey: conversationKey(id ?? ''),
    queryFn: ({ signal }) => fetchConversation(id ?? '', signal),
    staleTime: FRESH_MS,
    enabled: !!id,
  });

export const pinsQueryOptions = (conversationId: string | null | undefined) =>
  queryOptions({
    queryKey: pinsKey(conversationId ?? ''),
    queryFn: ({ signal }) => fetchPins(conversationId ?? '', signal),
    enabled: !!conversationId,
  });
