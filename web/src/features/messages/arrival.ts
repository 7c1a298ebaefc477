import { useState } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { useMemberDirectory, type MemberEntry } from '../../shared/member-directory/member-directory';
import { markdownText } from '../../shared/markdown/markdown-text';
import { authorName, isOwnMessage } from './message-item';

/** How far back a new newest message is looked for: a longer jump is a conversation opened, not an arrival. */
const ARRIVAL_WINDOW = 50;

/**
 * The message to announce when the list's newest message changed from `previousLastId` (null: the list was
 * empty): the newest of the messages after it written by someone else. Nothing for a conversation switched
 * to (the previous newest is not among the last ones, or an empty list filled by more than the last ones at
 * once) or for the user's own sends.
 */
export function arrivedFromOthers(previousLastId: string | null, messages: readonly Message[], meMemberId: string | null | undefined): Message | null {
  const last = messages[messages.length - 1];
  if (!last || last.id === previousLastId) return null;
  const stop = Math.max(0, messages.length - 1 - ARRIVAL_WINDOW);
  let from = -1;
  if (previousLastId === null) {
    if (messages.length > ARRIVAL_WINDOW) return null;
  } else {
    for (let i = messages.length - 2; i >= stop; i--) {
      if (messages[i]!.id === previousLastId) {
        from = i;
        break;
      }
    }
    if (from < 0) return null;
  }
  for (let i = messages.length - 1; i > from; i--) {
    const m = messages[i]!;
    if (!isOwnMessage(m, meMemberId)) return m;
  }
  return null;
}

/** What a reader says for a message that came in: its author's name and its text as shown, without markdown. */
export function arrivalText(m: Message, directory: ReadonlyMap<string, MemberEntry>): string {
  return `${authorName(m.memberId, directory.get(m.memberId), false)}: ${markdownText(m.bodyMd)}`;
}

/**
 * The announcement of the latest message that came in from someone else while the list was shown. The
 * messages of its first render are what the list opened with, none of them an arrival; the first message
 * into a list that opened empty is one. A list still loading (`loaded` false, the thread pane showing its
 * root while the replies come) has not opened yet: what it opens with once loaded is no arrival either. It
 * keeps its text across re-renders (and older history loading above), so a live region holding it reads
 * each arrival once.
 */
export function useArrivalAnnouncement(messages: readonly Message[], meMemberId: string | null | undefined, loaded = true): string {
  const directory = useMemberDirectory();
  const lastId = messages[messages.length - 1]?.id ?? null;
  // `opened` false: nothing seen yet, the list is still loading.
  const [seen, setSeen] = useState<{ opened: boolean; lastId: string | null; text: string }>(() => ({ opened: loaded, lastId, text: '' }));
  if (!loaded) return seen.text;
  if (!seen.opened) {
    setSeen({ opened: true, lastId, text: '' });
    return '';
  }
  if (lastId !== seen.lastId) {
    const arrived = arrivedFromOthers(seen.lastId, messages, meMemberId);
    const next = { opened: true, lastId, text: arrived ? arrivalText(arrived, directory) : seen.text };
    setSeen(next);
    return next.text;
  }
  return seen.text;
}
