import type { BusEvent } from '../../shared/realtime/bus-event';
import { formatDeepLink, parseDeepLink } from '../deep-links';

/** What the decision needs to know of a cached conversation. */
export interface NotifyConversation {
  kind: string;
  name?: string | null | undefined;
  muted?: boolean | undefined;
  memberIds?: readonly string[] | undefined;
}

/** The page as it stands when a message arrives. */
export interface NotificationContext {
  meMemberId: string | null | undefined;
  workspaceId: string | null | undefined;
  windowFocused: boolean;
  openConversationId: string | null;
  conversation: (id: string) => NotifyConversation | null;
  memberName: (memberId: string) => string | null;
}

export type SkipReason =
  | 'not_a_message'
  | 'malformed'
  | 'no_identity'
  | 'own'
  | 'deleted'
  | 'unknown_conversation'
  | 'muted'
  | 'not_addressed'
  | 'empty';

export type NotificationDecision =
  | { kind: 'skip'; reason: SkipReason }
  | { kind: 'in_app' }
  | { kind: 'show'; title: string; body: string; link: string; tag: string };

const FALLBACK_TITLE = 'Tidewren';

// Letters, digits and "_" count as word characters for the underscore rules.
const WORD = 'A-Za-z0-9_';

const STRIP_STEPS: readonly [RegExp, string][] = [
  [/```[^\n]*(?:\n|$)/g, ''],
  [/<[^>]*>/g, ''],
  [/!\[([^\]]*)\]\([^)]*\)/g, '$1'],
  [/\[([^\]]*)\]\([^)]*\)/g, '$1'],
  [/`([^`\n]*)`/g, '$1'],
  [/^[ \t\f\v\u00a0]{0,3}#{1,6}\s+/gm, ''],
  [/^\s*>\s?/gm, ''],
  [/^\s*(?:[-*+]|\d+\.)\s+/gm, ''],
  [/\*\*([^*\n]+)\*\*/g, '$1'],
  [new RegExp(`(^|[^${WORD}])__([^_\\n]+)__(?![${WORD}])`, 'gm'), '$1$2'],
  [/~~([^~\n]+)~~/g, '$1'],
  [/\*([^*\n]+)\*/g, '$1'],
  [new RegExp(`(^|[^${WORD}])_([^_\\n]+)_(?![${WORD}])`, 'gm'), '$1$2'],
];

/** A markdown text as one line of plain text, for a system notification. */
export function stripMarkdown(markdown: string): string {
  let text = markdown;
  for (const [pattern, replacement] of STRIP_STEPS) text = text.replace(pattern, replacement);
  return text.replace(/\s+/g, ' ').trim();
}

/** The minimum a conversation-list entry carries for the badge. */
export interface BadgeConversation {
  kind: string;
  muted?: boolean | undefined;
  archived?: boolean | undefined;
  unreadCount?: number | undefined;
  unreadMentions?: number | undefined;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

/** The dock badge: unread direct messages plus unread mentions elsewhere, muted and archived left out. */
export function badgeCount(conversations: readonly BadgeConversation[] | null | undefined): number {
  let total = 0;
  for (const c of conversations ?? []) {
    if (c.muted || c.archived) continue;
    total += c.kind === 'dm' ? count(c.unreadCount) : count(c.unreadMentions);
  }
  return total;
}

/** The conversation the current route shows, or null. */
export function openConversationIdForPath(
  path: string,
  conversations: readonly { id: string; kind: string; memberIds?: readonly string[] | undefined }[] | null | undefined,
  meMemberId: string | null | undefined,
): string | null {
  if (path.startsWith('/c/')) return path.slice(3).split('/')[0] || null;
  if (path.startsWith('/d/')) {
    if (!meMemberId) return null;
    const other = path.slice(3).split('/')[0] ?? '';
    const found = (conversations ?? []).find((c) => c.kind === 'dm' && (c.memberIds ?? []).includes(other) && (c.memberIds ?? []).includes(meMemberId));
    return found ? found.id : null;
  }
  return null;
}

const isText = (v: unknown): v is string => typeof v === 'string';

function messageBody(message: Record<string, unknown>): string {
  const body = stripMarkdown(isText(message.bodyMd) ? message.bodyMd : '');
  if (body !== '') return body;
  const attachments = message.attachmentsJson;
  if (Array.isArray(attachments) && attachments.length > 0) {
    const first = attachments[0] as { name?: unknown } | null;
    if (first && typeof first === 'object' && isText(first.name) && first.name !== '') return '📎 ' + first.name;
  }
  return '';
}

function conversationLink(workspaceId: string, conversationId: string, messageId: string): string {
  const full = formatDeepLink({ kind: 'conversation', workspaceId, conversationId, messageId });
  if (parseDeepLink(full)) return full;
  return formatDeepLink({ kind: 'conversation', workspaceId, conversationId, messageId: null });
}

/** Whether a realtime event becomes a system notification, and with which texts; never throws. */
export function decideNotification(event: BusEvent, ctx: NotificationContext): NotificationDecision {
  const skip = (reason: SkipReason): NotificationDecision => ({ kind: 'skip', reason });
  if (event.type !== 'message.new') return skip('not_a_message');
  const conversationId = event.conversationId;
  const message = event.message as Record<string, unknown> | null | undefined;
  if (!isText(conversationId) || !message || typeof message !== 'object' || Array.isArray(message) || !isText(message.id) || !isText(message.memberId)) {
    return skip('malformed');
  }
  const me = ctx.meMemberId;
  const workspaceId = ctx.workspaceId;
  if (!me || !workspaceId) return skip('no_identity');
  if (message.memberId === me) return skip('own');
  if (message.deletedAt) return skip('deleted');
  const conversation = ctx.conversation(conversationId);
  if (!conversation) return skip('unknown_conversation');
  if (conversation.muted) return skip('muted');
  const mentions = Array.isArray(message.mentions) ? message.mentions : [];
  if (conversation.kind !== 'dm' && !mentions.includes(me)) return skip('not_addressed');
  const body = messageBody(message);
  if (body === '') return skip('empty');
  if (ctx.windowFocused && ctx.openConversationId === conversationId) return { kind: 'in_app' };

  const sender = ctx.memberName(message.memberId) || FALLBACK_TITLE;
  const title = conversation.kind === 'channel' && conversation.name ? `${sender} · #${conversation.name}` : sender;
  return { kind: 'show', title, body, link: conversationLink(workspaceId, conversationId, message.id), tag: conversationId };
}
