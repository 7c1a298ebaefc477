import type Database from 'better-sqlite3';
import type { Attachment, Conversation, Message, Reaction } from '@tidewren/protocol/src/api.js';
import { iso, isoOrNull } from '../lib/time.js';
import type { ConversationRow } from './access.js';

export interface MessageRow {
  rowid?: number;
  id: string;
  conversation_id: string;
  member_id: string;
  parent_id: string | null;
  seq: number;
  body_md: string;
  attachments_json: string;
  created_at: number;
  edited_at: number | null;
  deleted_at: number | null;
  pinned_at: number | null;
  pinned_by: string | null;
  reply_count: number;
  client_message_id: string | null;
}

function placeholders(n: number): string {
  return new Array(n).fill('?').join(',');
}

/** Messages as the page keeps them, with reactions and mentions filled in. */
export function toMessages(db: Database.Database, rows: MessageRow[]): Message[] {
  if (rows.length === 0) return [];
  const ids = rows.map((r) => r.id);
  const reactions = new Map<string, Reaction[]>();
  const mentions = new Map<string, string[]>();
  for (let i = 0; i < ids.length; i += 500) {
    const chunk = ids.slice(i, i + 500);
    const rs = db
      .prepare(
        `SELECT message_id, emoji, member_id FROM reactions WHERE message_id IN (${placeholders(chunk.length)}) ORDER BY created_at, rowid`,
      )
      .all(...chunk) as { message_id: string; emoji: string; member_id: string }[];
    for (const r of rs) {
      const list = reactions.get(r.message_id) ?? [];
      list.push({ emoji: r.emoji, memberId: r.member_id });
      reactions.set(r.message_id, list);
    }
    const ms = db
      .prepare(`SELECT message_id, member_id FROM message_mentions WHERE message_id IN (${placeholders(chunk.length)})`)
      .all(...chunk) as { message_id: string; member_id: string }[];
    for (const m of ms) {
      const list = mentions.get(m.message_id) ?? [];
      list.push(m.member_id);
      mentions.set(m.message_id, list);
    }
  }
  return rows.map((r) => toMessage(r, reactions.get(r.id) ?? [], mentions.get(r.id) ?? []));
}

export function toMessage(r: MessageRow, reactions: Reaction[], mentions: string[]): Message {
  const deleted = r.deleted_at != null;
  const m: Message = {
    id: r.id,
    conversationId: r.conversation_id,
    memberId: r.member_id,
    parentId: r.parent_id,
    bodyMd: deleted ? '' : r.body_md,
    attachmentsJson: deleted ? [] : (JSON.parse(r.attachments_json) as Attachment[]),
    mentions: deleted ? [] : mentions,
    ts: iso(r.created_at),
    reactions: deleted ? [] : reactions,
    replyCount: r.reply_count,
    seq: r.seq,
  };
  if (r.edited_at != null) m.editedAt = iso(r.edited_at);
  if (deleted) m.deletedAt = iso(r.deleted_at!);
  if (r.pinned_at != null) {
    m.pinnedAt = iso(r.pinned_at);
    m.pinnedBy = r.pinned_by;
  }
  return m;
}

export function loadMessage(db: Database.Database, id: string): MessageRow | undefined {
  return db.prepare('SELECT * FROM messages WHERE id = ?').get(id) as MessageRow | undefined;
}

export function messageById(db: Database.Database, id: string): Message | null {
  const row = loadMessage(db, id);
  return row ? toMessages(db, [row])[0]! : null;
}

/** One entry of the conversation list, seen by `memberId`. */
export function toConversation(db: Database.Database, c: ConversationRow, memberId: string): Conversation {
  const ms = db
    .prepare('SELECT muted, last_read_seq, last_read_at FROM conversation_members WHERE conversation_id = ? AND member_id = ?')
    .get(c.id, memberId) as { muted: number; last_read_seq: number; last_read_at: number | null } | undefined;
  const memberIds = db
    .prepare('SELECT member_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid')
    .pluck()
    .all(c.id) as string[];
  const lastSeq = ms?.last_read_seq ?? 0;
  const unread = db
    .prepare(
      `SELECT COUNT(*) AS n,
              COALESCE(SUM(EXISTS (SELECT 1 FROM message_mentions mm WHERE mm.message_id = m.id AND mm.member_id = ?)), 0) AS mentions
         FROM messages m
        WHERE m.conversation_id = ? AND m.parent_id IS NULL AND m.deleted_at IS NULL AND m.seq > ? AND m.member_id <> ?`,
    )
    .get(memberId, c.id, lastSeq, memberId) as { n: number; mentions: number };
  const out: Conversation = {
    id: c.id,
    kind: c.kind,
    memberIds,
    muted: !!ms?.muted,
    archived: !!c.archived,
    unreadCount: unread.n,
    unreadMentions: unread.mentions,
  };
  if (c.kind === 'channel') out.name = c.name ?? '';
  if (c.topic) out.topic = c.topic;
  if (c.last_message_at != null) out.lastMessageAt = iso(c.last_message_at);
  const lastRead = isoOrNull(ms?.last_read_at);
  if (lastRead) out.lastReadAt = lastRead;
  return out;
}
