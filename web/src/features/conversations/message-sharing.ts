// A message list's new data keeps the objects of the data it replaces where
// nothing changed, so rows whose message is the same object are not drawn
// again and what was worked out per message (its parsed time, its rendered
// body) still holds.
//
// The query cache's own structural sharing compares the old and the new data
// position by position: an older page put in front shifts every page by one,
// and every message of the list is then compared with a different one and
// copied, which on a long conversation costs more than the page itself.
// Here a page that is the same object is kept as it is (the common case: a
// live event or an older page leaves every other page alone), and only the
// messages of a new page are matched with the old ones, by id.
import { replaceEqualDeep } from '@tanstack/react-query';
import type { Message, MessagePage } from '../../../../protocol/src/api';
import type { MessagePages } from './message-pages';
import { withoutSettledCopies } from './settled-copies';

function isPages(data: unknown): data is MessagePages {
  return !!data && typeof data === 'object' && Array.isArray((data as MessagePages).pages) && Array.isArray((data as MessagePages).pageParams);
}

/** Whether `a` holds exactly these messages and the same other fields as `b`. */
function samePage(a: MessagePage, messages: readonly Message[], b: MessagePage): boolean {
  if (a.messages.length !== messages.length) return false;
  for (let i = 0; i < messages.length; i++) if (a.messages[i] !== messages[i]) return false;
  const keys = Object.keys(b) as (keyof MessagePage)[];
  if (Object.keys(a).length !== keys.length) return false;
  return keys.every((k) => k === 'messages' || a[k] === b[k]);
}

/** The data without optimistic copies whose sends are over; pages the old data holds were checked when written. */
function withoutSettled(data: MessagePages, checked: Set<MessagePage> | null): MessagePages {
  let changed = false;
  const pages = data.pages.map((page) => {
    if (checked?.has(page)) return page;
    const kept = withoutSettledCopies(page);
    if (kept !== page) changed = true;
    return kept;
  });
  return changed ? { ...data, pages } : data;
}

/**
 * The new data of a message list, with the old data's pages and messages
 * wherever they are equal; the old data itself when nothing differs.
 */
export function shareMessagePages(old: unknown, given: unknown): unknown {
  if (old === given || !isPages(given)) return given;
  const next = withoutSettled(given, isPages(old) ? new Set(old.pages) : null);
  if (!isPages(old)) return next;
  const oldPages = new Set(old.pages);
  // The old messages by id, from the pages the new data does not keep as they were; made on first need.
  let byId: Map<string, { message: Message; page: MessagePage }> | null = null;
  const oldMessage = (id: string) => {
    if (!byId) {
      byId = new Map();
      const kept = new Set(next.pages);
      for (const page of old.pages) {
        if (kept.has(page)) continue;
        for (const message of page.messages) byId.set(message.id, { message, page });
      }
    }
    return byId.get(id);
  };
  let changed = old.pages.length !== next.pages.length;
  const pages = next.pages.map((page, index) => {
    if (oldPages.has(page)) {
      if (old.pages[index] !== page) changed = true;
      return page;
    }
    let from: MessagePage | null | undefined;
    const messages = page.messages.map((message) => {
      const found = oldMessage(message.id);
      if (!found) {
        from = null;
        return message;
      }
      if (from === undefined) from = found.page;
      else if (from !== found.page) from = null;
      return replaceEqualDeep(found.message, message);
    });
    // A page fetched again with the same messages is the old page.
    if (from && samePage(from, messages, page)) {
      if (old.pages[index] !== from) changed = true;
      return from;
    }
    changed = true;
    return { ...page, messages };
  });
  if (!changed && old.pageParams.length === next.pageParams.length && old.pageParams.every((p, i) => p === next.pageParams[i])) return old;
  return { ...next, pages };
}
