import { isMentionBoundary, normalizeMention } from '../../shared/markdown/mentions';
import type { MemberEntry } from '../conversations';

export const MENTION_SUGGESTIONS_MAX = 9;

export interface MentionQuery {
  /** The normalised partial handle. */
  q: string;
  /** Where its "@" is. */
  at: number;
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
  name: 'Everyone in this conversation',
  kind: 'special',
};

const HANDLE_CHAR = /^[\p{L}\p{N}\p{M}._-]$/u;

/** The mention being typed before the caret, or null. */
export function activeMentionQuery(text: string, caret: number): MentionQuery | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  const partial = before.slice(at + 1);
  for (const ch of partial) if (!HANDLE_CHAR.test(ch)) return null;
  const prev = at === 0 ? null : [...before.slice(0, at)].pop();
  if (prev !== null && prev !== undefined && !isMentionBoundary(prev)) return null;
  return { q: normalizeMention(partial), at };
}

/** The text with the mention at `at` completed as "@handle", and where the caret goes. */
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

export function mentionSuggestions(q: string, directory: Iterable<MemberEntry>): MentionSuggestion[] {
  const all: MentionSuggestion[] = [EVERYONE_SUGGESTION];
  for (const e of directory) all.push({ memberId: e.memberId, handle: e.handle, name: e.name, kind: e.kind });
  return all.filter((s) => normalizeMention(s.handle).startsWith(q)).slice(0, MENTION_SUGGESTIONS_MAX);
}
