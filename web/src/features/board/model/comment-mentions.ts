// The @mention picker of task comments: which partial handle is being typed, what it may complete to, and the
// text once one is picked. The rules are those of the message composer's menu.
import { isMentionBoundary, normalizeMention } from '../../../shared/markdown/mentions';

export const MENTION_PICKS_MAX = 9;

/** Letters, digits and combining marks of any script, ".", "_" and "-". */
const HANDLE_RUN = /[\p{L}\p{N}\p{M}._-]*$/u;
const HANDLE_START = /^[\p{L}\p{N}\p{M}._-]*/u;

export interface MentionPick {
  memberId: string;
  handle: string;
  name: string;
  kind: 'user' | 'agent' | 'special';
}

export const EVERYONE_PICK: MentionPick = { memberId: '__everyone__', handle: 'everyone', name: 'Everyone', kind: 'special' };

/** The partial handle typed right before the caret, with the place of its "@"; null when none is being typed. */
export function typedMention(text: string, caret: number): { q: string; at: number } | null {
  const head = text.slice(0, caret);
  const run = HANDLE_RUN.exec(head)![0];
  const at = head.length - run.length - 1;
  if (at < 0 || head[at] !== '@') return null;
  const prev = at === 0 ? null : Array.from(head.slice(0, at)).pop();
  if (!isMentionBoundary(prev)) return null;
  return { q: normalizeMention(run), at };
}

/** "everyone" first, then the members (without the author) whose handle starts with the query; at most 9. */
export function mentionPicks(
  q: string,
  members: readonly { memberId: string; handle: string; name: string; kind: 'user' | 'agent' }[],
  authorId: string | null,
): MentionPick[] {
  const all: MentionPick[] = [EVERYONE_PICK, ...members.filter((m) => m.memberId !== authorId && m.handle)];
  return all.filter((p) => normalizeMention(p.handle).startsWith(q)).slice(0, MENTION_PICKS_MAX);
}

/** The text with the partial handle at `at` (and the handle characters after it) replaced by the picked one. */
export function completeMention(text: string, at: number, handle: string): { text: string; caret: number } {
  const rest = text.slice(at + 1);
  const tail = rest.slice(HANDLE_START.exec(rest)![0].length);
  const inserted = '@' + handle + (/^\s/.test(tail) ? '' : ' ');
  return { text: text.slice(0, at) + inserted + tail, caret: at + inserted.length };
}
