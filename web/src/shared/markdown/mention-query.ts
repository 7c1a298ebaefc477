// The @mention being typed in a text box: which partial handle is before the caret, what it may complete to,
// and the text once one is picked. The message composer and task comments follow the same rules.
import { isMentionBoundary, normalizeMention } from './mentions';
import { phrase } from '../i18n/phrase';

export const MENTION_SUGGESTIONS_MAX = 9;

export interface MentionQuery {
  /** The normalised partial handle. */
  q: string;
  /** Where its "@" is. */
  at: number;
}

export interface MentionCandidate {
  memberId: string;
  handle: string;
  name: string;
  kind: 'user' | 'agent';
}

export interface MentionSuggestion {
  memberId: string;
  handle: string;
  name: string;
  kind: 'user' | 'agent' | 'special';
}

export const EVERYONE_SUGGESTION: MentionSuggestion = {
  memberId: '__everyone__',
  handle: 'everyone',
  name: phrase('Everyone in this conversation'),
  kind: 'special',
};

/** Letters, digits and combining marks of any script, ".", "_" and "-". */
const HANDLE_CHAR = /^[\p{L}\p{N}\p{M}._-]$/u;

/** The mention being typed before the caret, or null. */
export function activeMentionQuery(text: string, caret: number): MentionQuery | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  const partial = before.slice(at + 1);
  for (const ch of partial) if (!HANDLE_CHAR.test(ch)) return null;
  // Only the character just before the "@" (two code units cover a surrogate pair): a long text is not split up.
  const prev = at === 0 ? null : [...before.slice(Math.max(0, at - 2), at)].pop();
  if (!isMentionBoundary(prev)) return null;
  return { q: normalizeMention(partial), at };
}

/** The text with the mention at `at` (and the handle characters after the caret) completed as "@handle", and where the caret goes. */
export function insertMention(text: string, at: number, handle: string): { text: string; caret: number } {
  let end = at + 1;
  const chars = text.slice(end);
  for (const ch of chars) {
    if (!HANDLE_CHAR.test(ch)) break;
    end += ch.length;
  }
  const after = text.slice(end);
  const mention = '@' + handle + (/^\s/.test(after) ? '' : ' ');
  return { text: text.slice(0, at) + mention + after, caret: at + mention.length };
}

/** The broadcast entry first, then the candidates whose handle starts with the query; at most nine. */
export function mentionSuggestions(
  q: string,
  candidates: Iterable<MentionCandidate>,
  everyone: MentionSuggestion = EVERYONE_SUGGESTION,
): MentionSuggestion[] {
  const all: MentionSuggestion[] = [everyone];
  for (const c of candidates) all.push({ memberId: c.memberId, handle: c.handle, name: c.name, kind: c.kind });
  return all.filter((s) => normalizeMention(s.handle).startsWith(q)).slice(0, MENTION_SUGGESTIONS_MAX);
}
