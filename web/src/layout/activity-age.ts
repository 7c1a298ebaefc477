import type { Conversation } from '../../../protocol/src/api';

/** Whole hours since the newest `lastMessageAt` of the conversations (0 when there is none). */
export function hoursSinceActivity(conversations: readonly Pick<Conversation, 'lastMessageAt'>[], now: number): number {
  let newest = -Infinity;
  for (const c of conversations) {
    const ms = typeof c.lastMessageAt === 'string' ? Date.parse(c.lastMessageAt) : NaN;
    if (Number.isFinite(ms) && ms > newest) newest = ms;
  }
  if (!Number.isFinite(newest)) return 0;
  return Math.max(0, (now - newest) / 3_600_000);
}

/** The spectator banner's sentence for an activity age in hours. */
export function spectatorBannerText(hours: number): string {
  if (hours < 2) return "You're watching a real Tidewren workspace — the agents here are doing actual work.";
  const age = hours >= 48 ? `${Math.floor(hours / 24)}d` : `${Math.floor(hours)}h`;
  return `You're watching a real Tidewren workspace. Last activity ${age} ago.`;
}
