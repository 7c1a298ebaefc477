// The cached form of one message list and the small operations on it.
import type { InfiniteData } from '@tanstack/react-query';
import type { Message, MessagePage } from '../../../../protocol/src/api';

/** Where an older page starts: a message's seq, else its time. */
export type MessageCursor = number | string;

/** The parameter of a cached page: null for the newest page (no cursor). */
export type MessagePageParam = MessageCursor | null;

export type MessagePages = InfiniteData<MessagePage, MessagePageParam>;

export function messageCursor(message: Message | undefined): MessageCursor | undefined {
  if (!message) return undefined;
  const seq = message.seq;
  if (typeof seq === 'number' && Number.isSafeInteger(seq) && seq >= 1) return seq;
  return typeof message.ts === 'string' && message.ts !== '' ? message.ts : undefined;
}

/** The cursor of the next older page, or undefined when the oldest page says there is none. */
export function olderPageParam(oldest: MessagePage | undefined): MessageCursor | undefined {
  if (!oldest || !oldest.hasMore) return undefined;
  return messageCursor(oldest.messages[0]);
}

export const OPTIMISTIC_PREFIX = 'tmp_';

export function isOptimistic(message: Message): boolean {
  return message.id.startsWith(OPTIMISTIC_PREFIX) && message.seq === undefined;
}

/** All messages of the list, oldest first. */
export function flattenPages(data: MessagePages | undefined): Message[] {
  return data ? data.pages.flatMap((page) => page.messages) : [];
}

// The pages a flattened list was made of, so the list's screen can build
// its rows page by page and rebuild only the pages that changed.
const pagesOfLists = new WeakMap<readonly Message[], readonly (readonly Message[])[]>();

// The flattened list of each cached answer: every reader of the same answer (the list's screen, and what
// others pick from the same conversation) gets the one array, and a long list is copied once per change.
const flattened = new WeakMap<MessagePages, readonly Message[]>();

/**
 * All messages of the list, oldest first, remembering the pages they came
 * from (`pagesOfList`). A list of one page is that page's own array; the
 * same answer always gives the same array.
 */
export function flattenKeepingPages(data: MessagePages | undefined): readonly Message[] {
  if (!data || data.pages.length === 0) return EMPTY;
  const known = flattened.get(data);
  if (known) return known;
  const pages = data.pages.map((page) => page.messages);
  const messages = pages.length === 1 ? pages[0]! : pages.flat();
  if (!pagesOfLists.has(messages)) pagesOfLists.set(messages, pages);
  flattened.set(data, messages);
  return messages;
}

const EMPTY: readonly Message[] = [];

/** The pages of a list that `flattenKeepingPages` made; undefined for any other array. */
export function pagesOfList(messages: readonly Message[]): readonly (readonly Message[])[] | undefined {
  return pagesOfLists.get(messages);
}

/** The list written as one page with no cursor: the shape every rewrite leaves. */
export function singlePage(messages: Message[], hasMore: boolean): MessagePages {
  return { pages: [{ messages, hasMore }], pageParams: [null] };
}

export function hasPages(data: MessagePages | undefined): data is MessagePages {
  return !!data && data.pages.length > 0;
}

export function hasMessage(data: MessagePages | undefined, id: string): boolean {
  return !!data && data.pages.some((page) => page.messages.some((m) => m.id === id));
}

/**
 * Rewrites the messages that `change` answers a new object for; pages and the
 * list itself keep their identity where nothing changed, so observers see no
 * change when nothing matched.
 */
export function mapMessages(
  data: MessagePages | undefined,
  change: (message: Message) => Message | null | undefined,
): MessagePages | undefined {
  if (!data) return data;
  let changed = false;
  const pages = data.pages.map((page) => {
    let pageChanged = false;
    const messages: Message[] = [];
    for (const message of page.messages) {
      const next = change(message);
      if (next === undefined || next === message) {
        messages.push(message);
        continue;
      }
      pageChanged = true;
      if (next !== null) messages.push(next);
    }
    if (!pageChanged) return page;
    changed = true;
    return { ...page, messages };
  });
  return changed ? { ...data, pages } : data;
}
