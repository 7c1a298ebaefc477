// The @mention menu: the mention being typed, its suggestions and the active one.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { MemberEntry } from '../../shared/member-directory/member-directory';
import { activeMentionQuery, insertMention, mentionSuggestions, type MentionQuery } from '../../shared/markdown/mention-query';

export function useMentionMenu(directory: ReadonlyMap<string, MemberEntry>) {
  const [mention, setMention] = useState<MentionQuery | null>(null);
  const [active, setActive] = useState(0);
  const lastPicked = useRef<string | null>(null);
  // The mention whose menu was closed (picked or dismissed) and the text it was closed in: a caret
  // move inside that same mention does not open it again; typing does.
  const closedMention = useRef<{ at: number; text: string } | null>(null);

  const suggestions = useMemo(() => (mention ? mentionSuggestions(mention.q, directory.values()) : []), [mention, directory]);
  useEffect(() => {
    const i = suggestions.findIndex((s) => s.memberId === lastPicked.current);
    setActive(i >= 0 ? i : 0);
  }, [suggestions]);

  return {
    suggestions,
    active,
    open: suggestions.length > 0,
    /** The text was edited: the mention at the caret, if any, opens. */
    typed(text: string, caret: number) {
      closedMention.current = null;
      setMention(activeMentionQuery(text, caret));
    },
    /** The caret moved: the mention at it opens, unless its menu was closed in this same text. */
    caretMoved(text: string, caret: number) {
      const query = activeMentionQuery(text, caret);
      const closed = closedMention.current;
      setMention(query && closed && closed.at === query.at && closed.text === text ? null : query);
    },
    /** Moves the active suggestion by one, wrapping. */
    move(step: 1 | -1) {
      const n = suggestions.length;
      setActive((i) => (i + step + n) % n);
    },
    /** Picks a suggestion: answers the completed text and its caret, or null when there is none to pick. */
    pick(index: number, text: string): { text: string; caret: number } | null {
      const s = suggestions[index];
      if (!s || !mention) return null;
      lastPicked.current = s.memberId;
      const next = insertMention(text, mention.at, s.handle);
      closedMention.current = { at: mention.at, text: next.text };
      setMention(null);
      return next;
    },
    /** Escape: the menu closes and stays closed while the caret moves in this mention. */
    dismiss(text: string) {
      if (mention) closedMention.current = { at: mention.at, text };
      setMention(null);
    },
    close() {
      setMention(null);
    },
  };
}
