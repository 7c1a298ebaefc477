import { useState } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { useMemberDirectory, type MemberEntry } from '../conversations';
import { authorName, isOwnMessage } from './message-item';

/** How far back a new newest message is looked for: a longer jump is a conversation opened, not an arrival. */
const ARRIVAL_WINDOW = 50;

/**
 * The message to announce when the list's newest message changed from `previousLastId`: the newest of the
 * messages after it written by someone else. Nothing for the list's first messages, for a conversation
 * switched to (the previous newest is not among the last ones) or for the user's own sends.
 */
export function arrivedFromOthers(previousLastId: string | null, messages: readonly Message[], meMemberId: string | null | undefined): Message | null {
  const last = messages[messages.length - 1];
  if (!last || previousLastId === null || last.id === previousLastId) return null;
  const stop = Math.max(0, messages.length - 1 - ARRIVAL_WINDOW);
  let from = -1;
  for (let i = messages.length - 2; i >= stop; i--) {
    if (messages[i]!.id === previousLastId) {
      from = i;
      break;
    }
  }
  if (from < 0) return null;
  for (let i = messages.length - 1; i > from; i--) {
    const m = messages[i]!;
    if (!isOwnMessage(m, meMemberId)) return m;
  }
  return null;
}

/** What a reader says for a message that came in: its author's name and its text. */
export function arrivalText(m: Message, directory: ReadonlyMap<string, MemberEntry>): string {
  return `${authorName(m.memberId, directory.get(m.memberId), false)}: ${m.bodyMd}`;
}

/**
 * The announcement of the latest message that came in from someone else while the list was shown. It keeps
 * its text across re-renders (and older history loading above), so a live region holding it reads each
 * arrival once.
 */
export function useArrivalAnnouncement(messages: readonly Message[], meMemberId: string | null | undefined): string {
  const directory = useMemberDirectory();
  const [seen, setSeen] = useState<{ lastId: string | null; text: string }>({ lastId: null, text: '' });
  const lastId = messages[messages.length - 1]?.id ?? null;
  if (lastId !== seen.lastId) {
    const arrived = arrivedFromOthers(seen.lastId, messages, meMemberId);
    const next = { lastId, text: arrived ? arrivalText(arrived, directory) : seen.text };
    setSeen(next);
    return next.text;
  }
  return seen.text;
}
