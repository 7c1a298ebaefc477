// The realtime listeners that keep the conversation caches current. Each is
// held once per query cache and list however many screens use it, so an
// event is applied exactly once to every cached list.
import type { QueryClient } from '@tanstack/react-query';
import type { ConversationList, MeAnswer, Message } from '../../../../protocol/src/api';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { clearUnreadCounts, countNewMessage } from './conversation-patches';
import { markUnread, unmarkUnread } from './marked-unread';
import { applyMessageListEvent, removeMessage, type MessageListEvent } from './message-patches';
import type { MessagePages } from './message-pages';
import { conversationKey, conversationsKey, messagesKey, pinsKey } from './api/query-keys';
import { gapOf, holdEvent } from './resync-gaps';
import { deferEvent, type FrameSchedule } from './live-batch';
import { meQueryOptions } from '../../shared/session/session-queries';
import { takeCopyFor } from './copies-in-flight';
import { noteChanges } from './changes-during-refresh';
import { settleCopy } from './settled-copies';

/** What the listeners listen to: the page's bus, or a fake in tests. */
export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

interface Held {
  count: number;
  off: () => void;
}

const held = new WeakMap<QueryClient, Map<string, Held>>();

/** Holds a listener under `id` for this query cache; the last release removes it. */
function retain(queryClient: QueryClient, id: string, start: () => () => void): () => void {
  let map = held.get(queryClient);
  if (!map) held.set(queryClient, (map = new Map()));
  let entry = map.get(id);
  if (!entry) {
    entry = { count: 0, off: start() };
    map.set(id, entry);
  }
  entry.count++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const current = map.get(id);
    if (!current || --current.count > 0) return;
    map.delete(id);
    current.off();
  };
}

function text(value: unknown): value is string {
  return typeof value === 'string';
}

function isAttachment(value: unknown): boolean {
  return value !== null && typeof value === 'object' && text((value as { key?: unknown }).key);
}

function isMessage(value: unknown): value is Message {
  return value !== null && typeof value === 'object' && text((value as Message).id);
}

/** The event as one of the message-list kinds, when it is one with the members the patches read. */
export function asMessageListEvent(event: BusEvent): MessageListEvent | null {
  if (!text(event.conversationId)) return null;
  switch (event.type) {
    case 'message.new':
      return isMessage(event.message) ? (event as unknown as MessageListEvent) : null;
    case 'message.edited':
      return text(event.messageId) && text(event.bodyMd) ? (event as unknown as MessageListEvent) : null;
    case 'message.deleted':
    case 'message.pinned':
      return text(event.messageId) ? (event as unknown as MessageListEvent) : null;
    case 'message.attachments':
      return text(event.messageId) && Array.isArray(event.attachmentsJson) && event.attachmentsJson.every(isAttachment)
        ? (event as unknown as MessageListEvent)
        : null;
    case 'reaction.toggled':
      return text(event.messageId) && text(event.emoji) && text(event.memberId) && typeof event.added === 'boolean'
        ? (event as unknown as MessageListEvent)
        : null;
    default:
      return null;
  }
}

/** The signed-in member's id from the cached "me" record. */
export function meMemberId(queryClient: QueryClient): string | null {
  const me = queryClient.getQueryData<MeAnswer | null>(meQueryOptions().queryKey);
  return me && text(me.memberId) ? me.memberId : null;
}

/**
 * Writes live events of one list into the cache in one step: new messages of
 * a list waiting for its refresh after a resync go aside (see resync-gaps.ts),
 * the rest is applied in order.
 */
function writeListEvents(queryClient: QueryClient, key: readonly unknown[], parentId: string | null, events: MessageListEvent[]): void {
  const id = JSON.stringify(key);
  const apply: MessageListEvent[] = [];
  let pins = false;
  for (const event of events) {
    const gap = gapOf(queryClient, id);
    const heldOnly = gap !== undefined && holdEvent(gap, parentId, event);
    if (!heldOnly) apply.push(event);
    if (event.type === 'message.deleted' || event.type === 'message.pinned') pins = true;
  }
  if (apply.length > 0) {
    // The user's own message, announced while the answer to its send is still out, takes its copy's place.
    const me = meMemberId(queryClient);
    const copies = apply.map((event) =>
      event.type === 'message.new' && me !== null && event.message.memberId === me ? takeCopyFor(queryClient, id, event.message) : undefined,
    );
    for (const copy of copies) if (copy !== undefined) settleCopy(copy);
    queryClient.setQueryData<MessagePages>(key, (data) =>
      apply.reduce((list, event, i) => {
        const copy = copies[i];
        return applyMessageListEvent(copy === undefined ? list : removeMessage(list, copy), parentId, event);
      }, data),
    );
    noteChanges(queryClient, id, apply);
  }
  if (pins) void queryClient.invalidateQueries({ queryKey: pinsKey(String(key[1])) });
}

/**
 * Keeps the list of one conversation (or one thread) current while held.
 * With `schedule` (the page passes its frame) the events that arrive before
 * it fires are written together; without it each is written as it comes.
 */
export function retainMessageListListener(
  queryClient: QueryClient,
  source: EventSource,
  conversationId: string,
  parentId: string | null,
  schedule?: FrameSchedule,
): () => void {
  const key = messagesKey(conversationId, parentId);
  const id = JSON.stringify(key);
  const write = (events: MessageListEvent[]) => writeListEvents(queryClient, key, parentId, events);
  return retain(queryClient, id, () =>
    source.on((raw) => {
      if (raw.conversationId !== conversationId) return;
      const event = asMessageListEvent(raw);
      if (!event) return;
      if (schedule) deferEvent(queryClient, schedule, id, event, write);
      else write([event]);
    }),
  );
}

/** Applies one event to the conversation list's counters and the marked-unread set. */
function applyConversationListEvent(queryClient: QueryClient, event: BusEvent, now: () => number): void {
  switch (event.type) {
    case 'message.new': {
      if (!text(event.conversationId) || !isMessage(event.message)) return;
      const conversationId = event.conversationId;
      const message = event.message;
      const list = queryClient.getQueryData<ConversationList>(conversationsKey);
      if (list && !list.conversations.some((c) => c.id === conversationId)) {
        // A conversation the list does not hold yet (a first direct message, a channel one was just added
        // to): only the server knows its entry, so fetch the list again rather than miss it.
        void queryClient.invalidateQueries({ queryKey: conversationsKey });
        return;
      }
      const me = meMemberId(queryClient);
      const at = new Date(now()).toISOString();
      queryClient.setQueryData<ConversationList>(conversationsKey, (list) =>
        countNewMessage(list, conversationId, message, me, at),
      );
      return;
    }
    // The server announces a conversation the member was added to, and changes of a conversation's name,
    // topic, archive state or members; the list and that conversation's own record are fetched again.
    case 'conversation.new':
      void queryClient.invalidateQueries({ queryKey: conversationsKey });
      return;
    case 'conversation.updated':
      void queryClient.invalidateQueries({ queryKey: conversationsKey });
      if (text(event.conversationId)) void queryClient.invalidateQueries({ queryKey: conversationKey(event.conversationId) });
      return;
    case 'membership.revoked':
      void queryClient.invalidateQueries({ queryKey: conversationsKey });
      if (event.scope === 'workspace') void queryClient.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      return;
    case 'conversation.read': {
      if (!text(event.conversationId)) return;
      // Other members' reads say nothing about the signed-in member's counters.
      const me = meMemberId(queryClient);
      if (me === null || event.memberId !== me) return;
      const conversationId = event.conversationId;
      if (event.unread === true) {
        markUnread(conversationId);
        void queryClient.invalidateQueries({ queryKey: conversationsKey });
      } else {
        unmarkUnread(conversationId);
        const readAt = typeof event.lastReadAt === 'string' ? event.lastReadAt : null;
        queryClient.setQueryData<ConversationList>(conversationsKey, (list) => clearUnreadCounts(list, conversationId, readAt));
      }
      return;
    }
  }
}

/** Whether an event is one the conversation list listens to. */
function concernsConversationList(event: BusEvent): boolean {
  switch (event.type) {
    case 'message.new':
    case 'conversation.new':
    case 'conversation.updated':
    case 'membership.revoked':
    case 'conversation.read':
      return true;
    default:
      return false;
  }
}

/**
 * Keeps the conversation list's counters and the marked-unread set current
 * while held; with `schedule`, the events that arrive before it fires are
 * applied together, in order.
 */
export function retainConversationListListener(
  queryClient: QueryClient,
  source: EventSource,
  now: () => number = Date.now,
  schedule?: FrameSchedule,
): () => void {
  const write = (events: BusEvent[]) => {
    // A run of new messages of listed conversations is counted in one write of the list.
    let list: ConversationList | undefined;
    let dirty = false;
    const commit = () => {
      if (dirty && list) queryClient.setQueryData<ConversationList>(conversationsKey, list);
      dirty = false;
    };
    for (const event of events) {
      if (event.type === 'message.new' && text(event.conversationId) && isMessage(event.message)) {
        const current: ConversationList | undefined = dirty ? list : queryClient.getQueryData<ConversationList>(conversationsKey);
        const conversationId = event.conversationId;
        if (current && current.conversations.some((c) => c.id === conversationId)) {
          list = countNewMessage(current, conversationId, event.message, meMemberId(queryClient), new Date(now()).toISOString());
          dirty = dirty || list !== current;
          continue;
        }
      }
      commit();
      applyConversationListEvent(queryClient, event, now);
    }
    commit();
  };
  return retain(queryClient, 'conversations', () =>
    source.on((event) => {
      if (!concernsConversationList(event)) return;
      if (schedule) deferEvent(queryClient, schedule, 'conversations', event, write);
      else write([event]);
    }),
  );
}

/** How many holders a listener has, for tests. */
export function listenerCountForTesting(queryClient: QueryClient, id: string): number {
  return held.get(queryClient)?.get(id)?.count ?? 0;
}
