import type { MemberEntry } from '../conversations';

/** The presence word of a member: the live presence, else an agent's own status ("idle"), else "offline". */
export function presenceWord(entry: MemberEntry, live: string | null | undefined): string {
  if (live) return live;
  if (entry.kind === 'agent') return entry.status || 'idle';
  return 'offline';
}

/** How an agent's state shows on its avatar: working kept, paused and error offline, the rest idle. */
export function agentAvatarStatus(state: string): string {
  if (state === 'working') return 'working';
  if (state === 'paused' || state === 'error') return 'offline';
  return 'idle';
}
