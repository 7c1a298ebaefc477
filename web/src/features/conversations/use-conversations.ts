// The hooks over the conversation list, one conversation and its pins.
import { hashKey, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef } from 'react';
import type { Attachment, Conversation, ConversationList } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import { jumpToMessage, type JumpCounter, type JumpRequest } from './jump-to-message';
import { retainConversationListListener } from './live-listeners';
import { liveFrame, nextFrame } from './live-batch';
import { markConversationRead } from './mark-read';
import { markUnread, unmarkUnread } from './marked-unread';
import { conversationQueryOptions, conversationsQueryOptions, pinsQueryOptions } from './api/conversation-queries';
import { postPin, postUnreadFrom } from './api/message-api';
import { conversationsKey } from './api/query-keys';
import { sendMessage } from './send-message';
import { subscribeAllOf, type SubscribeRound } from './subscribe-all';

const subscribeRound: SubscribeRound = {
  send: (conversationId) => bus.send({ type: 'subscribe', conversationId }),
  schedule: nextFrame,
  now: Date.now,
  delay: (run, ms) => void setTimeout(run, ms),
};

export function useConversations() {
  const queryClient = useQueryClient();
  const query = useQuery(conversationsQueryOptions());
  useEffect(() => retainConversationListListener(queryClient, bus, Date.now, liveFrame), [queryClient]);
  const data = query.data;
  useEffect(() => subscribeAllOf(queryClient, data, subscribeRound), [queryClient, data]);
  return query;
}

/**
 * What `select` (a stable function) makes of the conversation list, kept current by the realtime feed;
 * the caller draws again only when the answer changes (the query's structural sharing keeps an equal
 * answer's object), not with every message's new counters.
 */
export function useConversationListAnswer<T>(select: (list: ConversationList) => T) {
  const queryClient = useQueryClient();
  const query = useQuery({ ...conversationsQueryOptions(), select });
  useEffect(() => retainConversationListListener(queryClient, bus, Date.now, liveFrame), [queryClient]);
  return query;
}

const CONVERSATIONS_HASH = hashKey(conversationsKey);

/** `useConversationListAnswer`, with the list's conversations subscribed to as `useConversations` does. */
export function useConversationsSelect<T>(select: (list: ConversationList) => T) {
  const queryClient = useQueryClient();
  const query = useConversationListAnswer(select);
  // The rounds of subscribes follow the list itself, which changes while the answer stays the same.
  useEffect(() => {
    const round = () => subscribeAllOf(queryClient, queryClient.getQueryData<ConversationList>(conversationsKey), subscribeRound);
    round();
    return queryClient.getQueryCache().subscribe((event) => {
      if (event.type === 'updated' && event.query.queryHash === CONVERSATIONS_HASH) round();
    });
  }, [queryClient]);
  return query;
}

/**
 * The entry of the conversation list that `find` picks (a stable callback), kept current by the realtime
 * feed. Every new message anywhere rewrites the list (its unread counts and last messages), but an entry
 * that did not change keeps its object, so a screen that reads only its own entry does not redraw for
 * other conversations' messages.
 */
export function useConversationWhere(find: (conversations: readonly Conversation[]) => Conversation | undefined): Conversation | undefined {
  const queryClient = useQueryClient();
  const select = useCallback((list: ConversationList) => find(list.conversations), [find]);
  const entry = useQuery({ ...conversationsQueryOptions(), select }).data;
  useEffect(() => retainConversationListListener(queryClient, bus, Date.now, liveFrame), [queryClient]);
  return entry;
}

const listLoaded = () => true;

/** Whether the conversation list is in; unlike the list itself, this does not change with each message. */
export function useConversationListLoaded(): boolean {
  return useQuery({ ...conversationsQueryOptions(), select: listLoaded }).data === true;
}

/** The list's entry of one conversation (see `useConversationWhere`). */
export function useConversationEntry(id: string | null | undefined): Conversation | undefined {
  return useConversationWhere(useCallback((conversations) => conversations.find((c) => c.id === id), [id]));
}

/** A conversation's entry without its unread counters and last message time. */
export type ConversationHeading = Omit<Conversation, 'unreadCount' | 'unreadMentions' | 'lastMessageAt'>;

function headingOf(c: Conversation | undefined): ConversationHeading | undefined {
  if (!c) return undefined;
  const { unreadCount: _count, unreadMentions: _mentions, lastMessageAt: _last, ...heading } = c;
  return heading;
}

/**
 * The list's entry of the open conversation as its screen shows it (name, topic, members, mute, archive
 * and read time). Every message raises the entry's counters, read or not; this answer keeps its object
 * while the rest stays as it was (the query's structural sharing), so the screen does not draw again.
 */
export function useConversationHeading(id: string | null | undefined): ConversationHeading | undefined {
  const queryClient = useQueryClient();
  const select = useCallback((list: ConversationList) => headingOf(list.conversations.find((c) => c.id === id)), [id]);
  const heading = useQuery({ ...conversationsQueryOptions(), select }).data;
  useEffect(() => retainConversationListListener(queryClient, bus, Date.now, liveFrame), [queryClient]);
  return heading;
}

export function useConversation(id: string | null | undefined) {
  return useQuery(conversationQueryOptions(id));
}

/** The conversation's pins; `enabled` false holds the request back (the list stays pending). */
export function usePins(conversationId: string | null | undefined, enabled = true) {
  const options = pinsQueryOptions(conversationId);
  return useQuery({ ...options, enabled: enabled && options.enabled });
}

/** Toggles a pin; the realtime "message.pinned" event reports the result. */
export function usePinMessage() {
  return useMutation({ mutationFn: (messageId: string) => postPin(messageId) });
}

export function useMarkUnreadFrom() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (messageId: string) => postUnreadFrom(messageId),
    onSuccess: (answer) => {
      if (answer && typeof answer.conversationId === 'string') markUnread(answer.conversationId);
      void queryClient.invalidateQueries({ queryKey: conversationsKey });
    },
  });
}

/** The least time between two marks of one conversation while messages keep coming in. */
export const MARK_READ_SPACING_MS = 500;

/**
 * Marks the open conversation read whenever its id or `trigger` (the number of
 * loaded messages) changes, unless the user marked it unread while here.
 * Opening a conversation again forgets that mark.
 */
export function useMarkRead(conversationId: string | null | undefined, trigger: unknown) {
  const queryClient = useQueryClient();
  const lastId = useRef<string | null | undefined>(undefined);
  const reads = useRef<{ conversationId: string; again: boolean } | null>(null);
  useEffect(() => {
    if (!conversationId) {
      lastId.current = conversationId;
      return;
    }
    if (lastId.current !== conversationId) {
      lastId.current = conversationId;
      unmarkUnread(conversationId);
    }
    // On a busy conversation messages come faster than the server answers: while one mark of this
    // conversation is on its way, and for a short while after it, the changes meanwhile make one more
    // mark after it, not one each (every mark is also a request, an event back and a new list).
    const flight = reads.current;
    if (flight && flight.conversationId === conversationId) {
      flight.again = true;
      return;
    }
    const run = (): void => {
      const current = { conversationId, again: false };
      reads.current = current;
      void markConversationRead(queryClient, conversationId).finally(() => {
        if (reads.current !== current) return;
        setTimeout(() => {
          if (reads.current !== current) return;
          reads.current = null;
          if (current.again && lastId.current === conversationId) run();
        }, MARK_READ_SPACING_MS);
      });
    };
    run();
  }, [queryClient, conversationId, trigger]);
}

export function useSendMessage(conversationId: string | null | undefined, parentId?: string | null) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (input: { bodyMd: string; attachments?: Attachment[]; clientMessageId: string }) =>
      sendMessage(queryClient, conversationId ?? '', parentId, {
        bodyMd: input.bodyMd,
        attachments: input.attachments ?? [],
        clientMessageId: input.clientMessageId,
      }),
  });
}

/** Jumps to a message; of overlapping calls only the latest writes its list. */
export function useJumpToMessage(conversationId: string | null | undefined) {
  const queryClient = useQueryClient();
  const counter = useRef<JumpCounter>({ value: 0 });
  return useMutation({
    mutationFn: (request: JumpRequest) => jumpToMessage(queryClient, counter.current, conversationId, request),
  });
}
