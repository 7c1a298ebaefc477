// The optimistic copies whose sends are over (swapped for the server's message, or taken away after a
// failure). A list written from data gathered before the swap (the newest page's answer keeps the
// copies it found in the cache when it arrived) would otherwise bring a settled copy back, and the
// message would show twice: once as itself, once as a copy nothing removes any more.
import type { MessagePage } from '../../../../protocol/src/api';
import { OPTIMISTIC_PREFIX } from './message-pages';

/** Copies are told apart by random ids; the newest few hundred are plenty for the sends in flight. */
const KEPT = 500;
const settled = new Set<string>();

/** Marks an optimistic copy's send as over: no later write of a list may hold it. */
export function settleCopy(id: string): void {
  settled.add(id);
  if (settled.size > KEPT) settled.delete(settled.values().next().value!);
}

/** The page without the settled copies it holds; the page itself when it holds none. */
export function withoutSettledCopies(page: MessagePage): MessagePage {
  if (settled.size === 0) return page;
  let found = false;
  for (const m of page.messages) {
    if (m.id.startsWith(OPTIMISTIC_PREFIX) && settled.has(m.id)) {
      found = true;
      break;
    }
  }
  return found ? { ...page, messages: page.messages.filter((m) => !settled.has(m.id)) } : page;
}
