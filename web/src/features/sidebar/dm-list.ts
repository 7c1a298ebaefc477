import type { AgentMember, Conversation, HumanMember, MemberDirectory } from '../../../../protocol/src/api';

export interface DmEntry {
  memberId: string;
  name: string;
  agent: boolean;
  lastMessageAt: string | null;
  profile: Pick<HumanMember, 'statusEmoji' | 'statusText' | 'statusExpiresAt'> | null;
}

function timeOf(text: string | null): number {
  const ms = text === null ? NaN : Date.parse(text);
  return Number.isFinite(ms) ? ms : -1;
}

/**
 * Every other member of the workspace with the time of the latest message of
 * the direct conversation with them, newest first; members without one last,
 * by name.
 */
export function buildDmList(
  meMemberId: string | null | undefined,
  members: Partial<MemberDirectory> | undefined,
  conversations: readonly Conversation[],
): DmEntry[] {
  const lastByMember = new Map<string, string | null>();
  for (const c of conversations) {
    if (c.kind !== 'dm' || c.archived) continue;
    const other = (c.memberIds ?? []).find((id) => id !== meMemberId);
    if (other === undefined || lastByMember.has(other)) continue;
    lastByMember.set(other, c.lastMessageAt ?? null);
  }
  const everyone: (HumanMember | AgentMember)[] = [...(members?.humans ?? []), ...(members?.agents ?? [])];
  const entries: DmEntry[] = everyone
    .filter((m) => m.memberId !== meMemberId)
    .map((m) => ({
      memberId: m.memberId,
      name: m.name,
      agent: m.kind === 'agent',
      lastMessageAt: lastByMember.get(m.memberId) ?? null,
      profile:
        m.kind === 'agent' ? null : { statusEmoji: m.statusEmoji, statusText: m.statusText, statusExpiresAt: m.statusExpiresAt },
    }));
  return entries.sort((a, b) => timeOf(b.lastMessageAt) - timeOf(a.lastMessageAt) || a.name.localeCompare(b.name));
}

/** The direct conversation (not archived) holding both members. */
export function dmWith(conversations: readonly Conversation[], meMemberId: string | null | undefined, memberId: string): Conversation | undefined {
  return conversations.find(
    (c) => c.kind === 'dm' && !c.archived && (c.memberIds ?? []).includes(memberId) && (!meMemberId || (c.memberIds ?? []).includes(meMemberId)),
  );
}

/** Lower case, and every character outside a-z, 0-9, "-" and "_" becomes "-". */
export function channelSlug(name: string): string {
  return [...name.toLowerCase()].map((ch) => (/^[a-z0-9_-]$/.test(ch) ? ch : '-')).join('');
}

/** The presence dot's class of a direct-conversation entry. */
export function dmPresenceClass(agent: boolean, presence: string | null | undefined): string {
  if (agent) return presence === 'working' ? 'agent working' : 'agent';
  return presence === 'online' ? 'on' : 'off';
}

export interface ChannelBadge {
  unread: boolean;
  badge: number | null;
  mention: boolean;
}

/** Whether a channel row is unread and which count it shows. */
export function channelBadge(c: Conversation, active: boolean, marked: boolean): ChannelBadge {
  const counts = !active || marked;
  const unread = counts && (c.unreadCount ?? 0) > 0;
  if (counts && (c.unreadMentions ?? 0) > 0) return { unread, badge: c.unreadMentions, mention: true };
  if (unread) return { unread, badge: c.unreadCount, mention: false };
  return { unread, badge: null, mention: false };
}
