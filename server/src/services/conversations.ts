import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { ConversationDetail } from '@tidewren/protocol/src/api.js';
import { newId } from '../lib/ids.js';
import type { ConversationRow } from './access.js';
import type { MemberPrincipal, MemberRow } from './principal.js';

/** A member of the workspace who has not been removed, or null. */
export function workspaceMember(db: Database.Database, workspaceId: string, memberId: string): MemberRow | null {
  return (
    (db.prepare('SELECT * FROM members WHERE id = ? AND workspace_id = ? AND removed_at IS NULL').get(memberId, workspaceId) as MemberRow | undefined) ??
    null
  );
}

/** The member's conversations in the workspace: channels by name, then direct conversations by their latest message. */
export function memberConversations(db: Database.Database, workspaceId: string, memberId: string): ConversationRow[] {
  return db
    .prepare(
      `SELECT c.* FROM conversations c JOIN conversation_members cm ON cm.conversation_id = c.id
        WHERE cm.member_id = ? AND c.workspace_id = ?
        ORDER BY c.kind, CASE WHEN c.kind = 'channel' THEN c.name END COLLATE NOCASE, c.last_message_at DESC, c.id`,
    )
    .all(memberId, workspaceId) as ConversationRow[];
}

/** Adds a member (and subscribes their connections); false when they were in it already. */
export function addToConversation(app: FastifyInstance, conversationId: string, memberId: string, role: 'admin' | 'member'): boolean {
  const r = app.db
    .prepare('INSERT OR IGNORE INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, ?, ?)')
    .run(conversationId, memberId, role, app.clock());
  if (r.changes > 0) app.hub.subscribeMember(memberId, conversationId);
  return r.changes > 0;
}

/** Takes a member out of a conversation; false when they were not in it. */
export function removeFromConversation(db: Database.Database, conversationId: string, memberId: string): boolean {
  return db.prepare('DELETE FROM conversation_members WHERE conversation_id = ? AND member_id = ?').run(conversationId, memberId).changes > 0;
}

/** Whether another channel of the workspace already has this name (names compare without case). */
export function channelNameTaken(db: Database.Database, workspaceId: string, name: string, exceptId: string | null): boolean {
  return !!db
    .prepare("SELECT 1 FROM conversations WHERE workspace_id = ? AND kind = 'channel' AND name = ? COLLATE NOCASE AND id IS NOT ?")
    .get(workspaceId, name, exceptId);
}

/** Tells members who were added to a conversation by someone else, so their list can show it. */
export function announceJoined(app: FastifyInstance, conversationId: string, memberIds: string[]): void {
  if (memberIds.length) app.hub.publish({ type: 'conversation.new', conversationId }, { memberIds });
}

/** Finds the direct conversation between these members, or creates it. */
export function findOrCreateDm(app: FastifyInstance, who: MemberPrincipal, otherIds: string[]): string {
  const ids = [...new Set([who.member.id, ...otherIds])].sort();
  const key = ids.join(':');
  const existing = app.db.prepare('SELECT id FROM conversations WHERE workspace_id = ? AND dm_key = ?').pluck().get(who.workspaceId, key) as
    | string
    | undefined;
  if (existing) return existing;
  const cid = newId('c');
  app.db.transaction(() => {
    app.db
      .prepare("INSERT INTO conversations (id, workspace_id, kind, dm_key, created_by, created_at) VALUES (?, ?, 'dm', ?, ?, ?)")
      .run(cid, who.workspaceId, key, who.member.id, app.clock());
    for (const m of ids) addToConversation(app, cid, m, 'member');
  })();
  announceJoined(app, cid, ids.filter((m) => m !== who.member.id));
  return cid;
}

/** Creates a channel with its creator as its admin. */
export function createChannel(app: FastifyInstance, who: MemberPrincipal, name: string, topic: string | null): string {
  const cid = newId('c');
  app.db.transaction(() => {
    app.db
      .prepare("INSERT INTO conversations (id, workspace_id, kind, name, topic, created_by, created_at) VALUES (?, ?, 'channel', ?, ?, ?, ?)")
      .run(cid, who.workspaceId, name, topic || null, who.member.id, app.clock());
    addToConversation(app, cid, who.member.id, 'admin');
  })();
  return cid;
}

/** Who is in a conversation, in the order they joined. */
export function conversationMembers(db: Database.Database, conversationId: string): ConversationDetail['members'] {
  return db
    .prepare('SELECT member_id AS memberId, role FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid')
    .all(conversationId) as ConversationDetail['members'];
}

/** A channel's name and topic (an empty topic is none). */
export function updateChannel(db: Database.Database, conversationId: string, name: string | null, topic: string | null): void {
  db.prepare('UPDATE conversations SET name = ?, topic = ? WHERE id = ?').run(name, topic || null, conversationId);
}

export function deleteConversation(db: Database.Database, conversationId: string): void {
  db.prepare('DELETE FROM conversations WHERE id = ?').run(conversationId);
}

export function setArchived(db: Database.Database, conversationId: string, archived: 0 | 1): void {
  db.prepare('UPDATE conversations SET archived = ? WHERE id = ?').run(archived, conversationId);
}

export function setMuted(db: Database.Database, conversationId: string, memberId: string, muted: boolean): void {
  db.prepare('UPDATE conversation_members SET muted = ? WHERE conversation_id = ? AND member_id = ?').run(muted ? 1 : 0, conversationId, memberId);
}

/** Where the member has read up to: the last message's sequence number read, and when. */
export function setReadState(db: Database.Database, conversationId: string, memberId: string, lastReadSeq: number, lastReadAt: number): void {
  db.prepare('UPDATE conversation_members SET last_read_seq = ?, last_read_at = ? WHERE conversation_id = ? AND member_id = ?').run(
    lastReadSeq,
    lastReadAt,
    conversationId,
    memberId,
  );
}
