// The hand-off from a lesson to a bot's direct conversation: a prepared
// request travels in the navigation state and lands in the composer once.

export interface LearnState {
  id: string;
  text: string;
  userId: string;
  workspaceId: string;
  memberId: string;
}

/** The longest prepared request a conversation accepts. */
export const LEARN_TEXT_MAX = 4000;

const filled = (v: unknown): v is string => typeof v === 'string' && v !== '';

/**
 * The request in a navigation state, when it was prepared for this user, this
 * team and this conversation's member; null for anything else (another
 * account's state left in the history, a forged or oversized text).
 */
export function readLearnState(state: unknown, userId: string | null | undefined, workspaceId: string | null | undefined, memberId: string | null | undefined): LearnState | null {
  if (typeof state !== 'object' || state === null) return null;
  const learn = (state as { learn?: unknown }).learn;
  if (typeof learn !== 'object' || learn === null) return null;
  const l = learn as Record<string, unknown>;
  if (!filled(l.id) || typeof l.text !== 'string' || l.text.trim() === '' || l.text.length > LEARN_TEXT_MAX) return null;
  if (!filled(l.userId) || !filled(l.workspaceId) || !filled(l.memberId)) return null;
  if (l.userId !== userId || l.workspaceId !== workspaceId || l.memberId !== memberId) return null;
  return { id: l.id, text: l.text, userId: l.userId, workspaceId: l.workspaceId, memberId: l.memberId };
}

/** The composer's text with a prompt added after a blank line; unchanged when it already ends with the prompt. */
export function appendPrompt(current: string, prompt: string): string {
  if (current.trimEnd().endsWith(prompt)) return current;
  if (current.trim() !== '') return current + '\n\n' + prompt;
  return prompt;
}
