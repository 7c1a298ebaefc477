import { phraseTable } from '../../shared/i18n/phrase';
import type { MemberEntry } from '../../shared/member-directory/member-directory';

/** The presence words, each shown through `tx` (people's presence and agents' own states). */
const PRESENCE_WORDS: Readonly<Record<string, string>> = phraseTable({
  online: 'online',
  away: 'away',
  busy: 'busy',
  working: 'working',
  idle: 'idle',
  offline: 'offline',
  paused: 'paused',
  error: 'error',
});

function word(value: string): string {
  return Object.prototype.hasOwnProperty.call(PRESENCE_WORDS, value) ? PRESENCE_WORDS[value]! : value;
}

/** The presence word of a member: the live presence, else an agent's own status ("idle"), else "offline". */
export function presenceWord(entry: MemberEntry, live: string | null | undefined): string {
  if (live) return word(live);
  if (entry.kind === 'agent') return word(entry.status || 'idle');
  return word('offline');
}

/** How an agent's state shows on its avatar: working kept, paused and error offline, the rest idle. */
export function agentAvatarStatus(state: string): string {
  if (state === 'working') return 'working';
  if (state === 'paused' || state === 'error') return 'offline';
  return 'idle';
}
