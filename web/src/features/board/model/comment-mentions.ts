// The @mention picker of task comments: the composer's rules (shared/markdown/mention-query), with the author
// left out and the broadcast entry named for a task.
import { mentionSuggestions, type MentionCandidate, type MentionSuggestion } from '../../../shared/markdown/mention-query';

export type MentionPick = MentionSuggestion;

export const EVERYONE_PICK: MentionPick = { memberId: '__everyone__', handle: 'everyone', name: 'Everyone', kind: 'special' };

/** "everyone" first, then the members (without the author) whose handle starts with the query; at most 9. */
export function mentionPicks(q: string, members: readonly MentionCandidate[], authorId: string | null): MentionPick[] {
  return mentionSuggestions(
    q,
    members.filter((m) => m.memberId !== authorId && m.handle),
    EVERYONE_PICK,
  );
}
