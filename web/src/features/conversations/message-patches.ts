// Live patches of one cached message list, as pure functions of the cached
// pages: each answers the new list, or the same object when nothing changed.
import type { AroundWindow, Message } from '../../../../protocol/src/api';
import type {
  MessageAttachmentsEvent,
  MessageDeletedEvent,
  MessageEditedEvent,
  MessageNewEvent,
  MessagePinnedEvent,
  ReactionToggledEvent,
} from '../../../../protocol/src/events';
import { flattenPages, hasMessage, hasPages, mapMessages, singlePage, type MessagePages } from './message-pages';

/** Appends a message to the newest page unless a message with its id is cached already. */
export function appendMessage(data: MessagePages | undefined, message: Message): MessagePages {
  if (!hasPages(data)) return singlePage([message], false);
  if (hasMessage(data, message.id)) return data;
  const pages = [...data.pages];
  const last = pages[pages.length - 1]!;
  const messages = [...last.messages];
  // A message that comes late (replayed after a reconnect, or an answer that
  // lost the race with newer live events) goes to its place by seq, before
  // newer messages and the still unconfirmed copies of one's own sends.
  let at = messages.length;
  if (message.seq !== undefined) {
    while (at > 0) {
      const prev = messages[at - 1]!;
      if (prev.seq === undefined || prev.seq > message.seq) at--;
      else break;
    }
  }
  messages.splice(at, 0, message);
  pages[pages.length - 1] = { ...last, messages };
  return { ...data, pages };
}

export function removeMessage(data: MessagePages | undefined, id: string): MessagePages | undefined {
  return mapMessages(data, (m) => (m.id === id ? null : undefined));
}

function patchOne(data: MessagePages | undefined, id: string, patch: (m: Message) => Message): MessagePages | undefined {
  return mapMessages(data, (m) => (m.id === id ? patch(m) : undefined));
}

/**
 * "message.new" for the list of `listParentId` (null: the main list). A reply
 * of another thread is not added; the main list counts it on its root.
 */
export function applyMessageNew(
  data: MessagePages | undefined,
  listParentId: string | null,
  event: Pick<MessageNewEvent, 'message'>,
): MessagePages | undefined {
  const message = event.message;
  const parentId = message.parentId ?? null;
  if (parentId !== listParentId) {
    if (listParentId !== null || parentId === null) return data;
    return patchOne(data, parentId, (root) => ({ ...root, replyCount: (root.replyCount ?? 0) + 1 }));
  }
  return appendMessage(data, message);
}

export function applyMessageEdited(
  data: MessagePages | undefined,
  event: Pick<MessageEditedEvent, 'messageId' | 'bodyMd' | 'editedAt'>,
): MessagePages | undefined {
  return patchOne(data, event.messageId, (m) => ({ ...m, bodyMd: event.bodyMd, editedAt: event.editedAt }));
}

export function applyMessageDeleted(
  data: MessagePages | undefined,
  event: Pick<MessageDeletedEvent, 'messageId'>,
): MessagePages | undefined {
  return removeMessage(data, event.messageId);
}

export function applyReactionToggled(
  data: MessagePages | undefined,
  event: Pick<ReactionToggledEvent, 'messageId' | 'emoji' | 'memberId' | 'added'>,
): MessagePages | undefined {
  return patchOne(data, event.messageId, (m) => {
    const reactions = (m.reactions ?? []).filter((r) => !(r.emoji === event.emoji && r.memberId === event.memberId));
    if (event.added) reactions.push({ emoji: event.emoji, memberId: event.memberId });
    return { ...m, reactions };
  });
}

export function applyMessagePinned(
  data: MessagePages | undefined,
  event: Pick<MessagePinnedEvent, 'messageId' | 'pinnedAt' | 'memberId'>,
): MessagePages | undefined {
  const pinnedAt = event.pinnedAt ?? null;
  return patchOne(data, event.messageId, (m) => ({ ...m, pinnedAt, pinnedBy: pinnedAt ? event.memberId ?? null : null }));
}

/** A file was removed from a message: the message carries the attachments the server has left it. */
export function applyMessageAttachments(
  data: MessagePages | undefined,
  event: Pick<MessageAttachmentsEvent, 'messageId' | 'attachmentsJson'>,
): MessagePages | undefined {
  return patchOne(data, event.messageId, (m) => ({ ...m, attachmentsJson: event.attachmentsJson }));
}

/** The "message.*" and reaction events that change a message list. */
export type MessageListEvent =
  | MessageNewEvent
  | MessageEditedEvent
  | MessageDeletedEvent
  | ReactionToggledEvent
  | MessagePinnedEvent
  | MessageAttachmentsEvent;

export function applyMessageListEvent(
  data: MessagePages | undefined,
  listParentId: string | null,
  event: MessageListEvent,
): MessagePages | undefined {
  switch (event.type) {
    case 'message.new':
      return applyMessageNew(data, listParentId, event);
    case 'message.edited':
      return applyMessageEdited(data, event);
    case 'message.deleted':
      return applyMessageDeleted(data, event);
    case 'reaction.toggled':
      return applyReactionToggled(data, event);
    case 'message.pinned':
      return applyMessagePinned(data, event);
    case 'message.attachments':
      return applyMessageAttachments(data, event);
  }
}

/**
 * Writes a window around one message: the window, then the cached messages
 * newer than it, each id once. `index` is the target's place in the window
 * (-1 when the window does not hold it).
 */
export function seededList(
  data: MessagePages | undefined,
  window: Pick<AroundWindow, 'messages' | 'hasEarlier' | 'targetId'>,
): { data: MessagePages; index: number } {
  const top = window.messages.reduce((max, m) => Math.max(max, m.seq ?? 0), 0);
  const seen = new Set<string>();
  const messages: Message[] = [];
  for (const m of [...window.messages, ...flattenPages(data).filter((c) => (c.seq ?? 0) > top)]) {
    if (seen.has(m.id)) continue;
    seen.add(m.id);
    messages.push(m);
  }
  return {
    data: singlePage(messages, window.hasEarlier),
    index: window.messages.findIndex((m) => m.id === window.targetId),
  };
}
