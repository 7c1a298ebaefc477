import type Database from 'better-sqlite3';
import { fail } from '../lib/errors.js';
import type { MemberPrincipal } from './principal.js';

export interface ConversationRow {
  id: string;
  workspace_id: string;
  kind: 'channel' | 'dm';
  name: string | null;
  topic: string | null;
  archived: number;
  dm_key: string | null;
  next_seq: number;
  last_message_at: number | null;
  created_by: string | null;
  created_at: number;
}

export interface MembershipRow {
  conversation_id: string;
  member_id: string;
  role: 'admin' | 'member';
  muted: number;
  last_read_seq: number;
  last_read_at: number | null;
  joined_at: number;
}

export interface Access {
  conversation: ConversationRow;
  membership: MembershipRow;
}

/**
 * May read: the conversation lies in the member's workspace and the member
 * belongs to it. Conversations of other workspaces answer 404 so that their
 * existence does not show; those of the workspace that the member has not
 * joined answer 403 "not_a_member".
 */
export function mayRead(db: Database.Database, who: MemberPrincipal, conversationId: string): Access {
  const conversation = db.prepare('SELECT * FROM conversations WHERE id = ?').get(conversationId) as
    | ConversationRow
    | undefined;
  if (!conversation || conversation.workspace_id !== who.workspaceId) return fail(404, 'not_found');
  const membership = db
    .prepare('SELECT * FROM conversation_members WHERE conversation_id = ? AND member_id = ?')
    .get(conversationId, who.member.id) as MembershipRow | undefined;
  if (!membership) return fail(403, 'not_a_member');
  return { conversation, membership };
}

/**
 * May post (messages, replies, reactions, pins): may read, is no guest (403
 * "guest_read_only") and the conversation is not archived (403
 * "conversation_archived").
 */
export function mayPost(db: Database.Database, who: MemberPrincipal, conversationId: string): Access {
  const access = mayRead(db, who, conversationId);
  requireWriter(who);
  requireOpen(access.conversation);
  return access;
}

export function isWorkspaceAdmin(who: MemberPrincipal): boolean {
  return who.member.role === 'admin';
}

/** Channel settings: the channel's own admins and the workspace's admins. */
export function requireConversationAdmin(who: MemberPrincipal, membership: MembershipRow): void {
  if (membership.role !== 'admin' && !isWorkspaceAdmin(who)) fail(403, 'admin_only');
}

/** Guests read only: no new conversations, members, uploads or posts. */
export function requireWriter(who: MemberPrincipal): void {
  if (who.member.role === 'guest') fail(403, 'guest_read_only');
}

/** An archived conversation is read-only: its messages keep their text, reactions and pins. */
export function requireOpen(conversation: { archived: number }): void {
  if (conversation.archived) fail(403, 'conversation_archived');
}

/** Ids of every conversation the member belongs to (what a realtime connection is subscribed to). */
export function memberConversationIds(db: Database.Database, memberId: string): string[] {
  return db
    .prepare('SELECT conversation_id FROM conversation_members WHERE member_id = ? ORDER BY joined_at, rowid')
    .pluck()
    .all(memberId) as string[];
}

export function conversationMemberIds(db: Database.Database, conversationId: string): string[] {
  return db
    .prepare('SELECT member_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid')
    .pluck()
    .all(conversationId) as string[];
}

/** The workspace a conversation belongs to, or undefined for none. */
export function conversationWorkspace(db: Database.Database, conversationId: string): string | undefined {
  return db.prepare('SELECT workspace_id FROM conversations WHERE id = ?').pluck().get(conversationId) as string | undefined;
}
