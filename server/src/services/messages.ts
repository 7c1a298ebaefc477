import type { FastifyInstance } from 'fastify';
import type Database from 'better-sqlite3';
import type { Attachment, Message } from '@tidewren/protocol/src/api.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { mayRead, type Access, type ConversationRow } from './access.js';
import type { MemberPrincipal, MemberRow } from './principal.js';
import { notify } from './notifications.js';
import { loadMessage, toMessages, type MessageRow } from './serialize.js';
import { liveUpload } from './uploads.js';

export const MAX_BODY = 40_000;
export const MAX_ATTACHMENTS = 10;

// An "@" counts only at the start or after white space, an opening bracket or
// an opening quote: the same places where the page highlights a mention, so
// whoever is shown as mentioned is the one who is told.
const MENTION = /(^|[\s(\[{<"'\u201c\u2018])@([A-Za-z0-9][A-Za-z0-9_.-]{0,39})/gu;

/** Member ids named with "@handle" in the text, among the workspace's members. */
export function findMentions(app: FastifyInstance, workspaceId: string, body: string): string[] {
  const handles = new Set<string>();
  for (const m of body.matchAll(MENTION)) handles.add(m[2]!.replace(/[._-]+$/, '').toLowerCase());
  if (handles.size === 0) return [];
  const out: string[] = [];
  const stmt = app.db.prepare(
    'SELECT id FROM members WHERE workspace_id = ? AND handle = ? COLLATE NOCASE AND removed_at IS NULL',
  );
  for (const h of handles) {
    const id = stmt.pluck().get(workspaceId, h) as string | undefined;
    if (id && !out.includes(id)) out.push(id);
  }
  return out;
}

/**
 * Attachment records rebuilt from the upload table by key: a client may name
 * only files of its own workspace that it uploaded itself, and everything but
 * the key comes from the stored record.
 */
export function resolveAttachments(
  app: FastifyInstance,
  author: MemberRow,
  raw: readonly (string | { key: string })[] | null | undefined,
): Attachment[] {
  const out: Attachment[] = [];
  const seen = new Set<string>();
  for (const a of raw ?? []) {
    const key = typeof a === 'string' ? a : a.key;
    if (seen.has(key)) continue;
    seen.add(key);
    const up = liveUpload(app.db, key);
    if (!up || up.workspace_id !== author.workspace_id || up.member_id !== author.id) return fail(400, 'invalid_attachment');
    out.push(attachmentOf(up));
  }
  return out;
}

export function attachmentOf(up: {
  key: string;
  name: string;
  content_type: string;
  size: number;
  width: number | null;
  height: number | null;
}): Attachment {
  const a: Attachment = { key: up.key, name: up.name, contentType: up.content_type, size: up.size, url: `/api/files/${up.key}` };
  if (up.width) a.width = up.width;
  if (up.height) a.height = up.height;
  return a;
}

export interface PostInput {
  bodyMd: string;
  parentId: string | null;
  attachments: Attachment[];
  clientMessageId: string | null;
  /** Time of the message; the clock's time unless a seed writes history. */
  at?: number;
  /** Seeds write history without events, notifications or agent answers. */
  quiet?: boolean;
}

/**
 * Stores one message and, after the commit, publishes "message.new", writes
 * notifications for mentions and direct messages and lets the agents react.
 * A repeated `clientMessageId` from the same author answers the message
 * stored the first time, without a second event.
 */
export function postMessage(
  app: FastifyInstance,
  author: MemberRow,
  conversation: ConversationRow,
  input: PostInput,
): { message: Message; created: boolean } {
  const db = app.db;
  if (input.clientMessageId) {
    const existing = db
      .prepare('SELECT * FROM messages WHERE member_id = ? AND client_message_id = ?')
      .get(author.id, input.clientMessageId) as MessageRow | undefined;
    if (existing) {
      if (existing.conversation_id !== conversation.id) return fail(409, 'client_message_id_in_use');
      return { message: toMessages(db, [existing])[0]!, created: false };
    }
  }
  let parentId = input.parentId;
  if (parentId) {
    const parent = loadMessage(db, parentId);
    if (!parent || parent.conversation_id !== conversation.id || parent.deleted_at != null) return fail(404, 'not_found');
    // A reply to a reply joins the thread of its root.
    parentId = parent.parent_id ?? parent.id;
  }
  const now = input.at ?? app.clock();
  const mentions = findMentions(app, conversation.workspace_id, input.bodyMd);
  const id = newId('m');
  const tx = db.transaction(() => {
    const seq = db
      .prepare('UPDATE conversations SET next_seq = next_seq + 1, last_message_at = MAX(COALESCE(last_message_at, 0), ?) WHERE id = ? RETURNING next_seq - 1 AS seq')
      .pluck()
      .get(now, conversation.id) as number;
    db.prepare(
      `INSERT INTO messages (id, conversation_id, member_id, parent_id, seq, body_md, attachments_json, created_at, client_message_id)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(id, conversation.id, author.id, parentId, seq, input.bodyMd, JSON.stringify(input.attachments), now, input.clientMessageId);
    const mention = db.prepare('INSERT OR IGNORE INTO message_mentions (message_id, member_id) VALUES (?, ?)');
    for (const m of mentions) mention.run(id, m);
    const file = db.prepare('INSERT OR IGNORE INTO message_files (message_id, key) VALUES (?, ?)');
    for (const a of input.attachments) file.run(id, a.key);
    if (parentId) db.prepare('UPDATE messages SET reply_count = reply_count + 1 WHERE id = ?').run(parentId);
    // The author has read everything up to their own message.
    if (!parentId) {
      db.prepare(
        'UPDATE conversation_members SET last_read_seq = MAX(last_read_seq, ?), last_read_at = ? WHERE conversation_id = ? AND member_id = ?',
      ).run(seq, now, conversation.id, author.id);
    }
  });
  tx();
  const message = toMessages(db, [loadMessage(db, id)!])[0]!;
  if (!input.quiet) afterPost(app, author, conversation, message);
  return { message, created: true };
}

/** What a new message tells its conversation's people: a mention to whoever it names, a direct message to the others in the conversation. */
export interface MessageNotice {
  memberId: string;
  kind: 'mention' | 'dm';
  title: string;
  body: string;
  link: string;
}

/** The notifications one message writes (also used by the demo seed, so its bell matches its history). */
export function noticesOf(app: FastifyInstance, author: MemberRow, conversation: ConversationRow, message: Message): MessageNotice[] {
  const members = app.db
    .prepare(
      `SELECT cm.member_id AS id, cm.muted AS muted, m.kind AS kind FROM conversation_members cm
         JOIN members m ON m.id = cm.member_id WHERE cm.conversation_id = ?`,
    )
    .all(conversation.id) as { id: string; muted: number; kind: string }[];
  const where = conversation.kind === 'channel' ? `#${conversation.name ?? ''}` : 'a direct message';
  const link = conversation.kind === 'channel' ? `/c/${conversation.id}?m=${message.id}` : `/d/${author.id}?m=${message.id}`;
  const body = message.bodyMd.slice(0, 140);
  const out: MessageNotice[] = [];
  for (const m of members) {
    if (m.id === author.id || m.kind !== 'user') continue;
    if (message.mentions.includes(m.id)) {
      out.push({ memberId: m.id, kind: 'mention', title: `${author.name} mentioned you in ${where}`, body, link });
    } else if (conversation.kind === 'dm' && !m.muted && !message.parentId) {
      out.push({ memberId: m.id, kind: 'dm', title: `${author.name} sent you a message`, body, link });
    }
  }
  return out;
}

function afterPost(app: FastifyInstance, author: MemberRow, conversation: ConversationRow, message: Message): void {
  app.hub.publish({ type: 'message.new', conversationId: conversation.id, message }, { conversationId: conversation.id });
  for (const n of noticesOf(app, author, conversation, message)) {
    notify(app, n.memberId, { kind: n.kind, title: n.title, body: n.body, link: n.link, conversationId: conversation.id });
  }
  for (const listener of app.messageListeners) listener(author, conversation, message);
}

/** The message named by id, not deleted, in a conversation the member may read. */
export function readableMessage(app: FastifyInstance, who: MemberPrincipal, messageId: string): Access & { msg: MessageRow } {
  const msg = loadMessage(app.db, messageId);
  if (!msg || msg.deleted_at != null) return fail(404, 'not_found');
  return { msg, ...mayRead(app.db, who, msg.conversation_id) };
}

/** Deletes a message (its text, reactions and pin go; a thread root keeps its place) and publishes "message.deleted". */
export function deleteMessage(app: FastifyInstance, msg: MessageRow): void {
  const now = app.clock();
  app.db.transaction(() => {
    app.db.prepare('UPDATE messages SET deleted_at = ?, pinned_at = NULL, pinned_by = NULL WHERE id = ?').run(now, msg.id);
    app.db.prepare('DELETE FROM reactions WHERE message_id = ?').run(msg.id);
    if (msg.parent_id) app.db.prepare('UPDATE messages SET reply_count = MAX(reply_count - 1, 0) WHERE id = ?').run(msg.parent_id);
  })();
  app.hub.publish({ type: 'message.deleted', conversationId: msg.conversation_id, messageId: msg.id }, { conversationId: msg.conversation_id });
}

declare module 'fastify' {
  interface FastifyInstance {
    /** Called after each stored and published message (the scripted agents listen here). */
    messageListeners: ((author: MemberRow, conversation: ConversationRow, message: Message) => void)[];
  }
}

/** Which page of a conversation's list (or of one thread) to read, and in which direction. */
export interface ListWindow {
  /** The thread's root, or null for the main list. */
  parentId: string | null;
  /** Only messages before (`<`) or after (`>`) a sequence number, or created before a time. */
  from?: { seqBefore: number } | { seqAfter: number } | { createdBefore: number };
  order: 'ASC' | 'DESC';
  limit: number;
}

/** Messages of a conversation's main list or of one thread; a deleted message stays while it has replies. */
export function listMessages(db: Database.Database, conversationId: string, window: ListWindow): MessageRow[] {
  const { parentId, from, order, limit } = window;
  const parent = parentId === null ? 'parent_id IS NULL' : 'parent_id = ?';
  const [where, args] =
    from === undefined
      ? ['', []]
      : 'seqBefore' in from
        ? ['AND seq < ?', [from.seqBefore]]
        : 'seqAfter' in from
          ? ['AND seq > ?', [from.seqAfter]]
          : ['AND created_at < ?', [from.createdBefore]];
  return db
    .prepare(
      `SELECT * FROM messages WHERE conversation_id = ? AND ${parent} AND (deleted_at IS NULL OR reply_count > 0) ${where}
       ORDER BY seq ${order} LIMIT ?`,
    )
    .all(conversationId, ...(parentId === null ? [] : [parentId]), ...args, limit) as MessageRow[];
}

/** A message of this conversation, deleted or not. */
export function messageInConversation(db: Database.Database, conversationId: string, messageId: string): MessageRow | undefined {
  return db.prepare('SELECT * FROM messages WHERE id = ? AND conversation_id = ?').get(messageId, conversationId) as MessageRow | undefined;
}

/** The conversation's pinned messages, the latest pin first (at most 200). */
export function pinnedMessages(db: Database.Database, conversationId: string): MessageRow[] {
  return db
    .prepare('SELECT * FROM messages WHERE conversation_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL ORDER BY pinned_at DESC LIMIT 200')
    .all(conversationId) as MessageRow[];
}

/** A message's new text and the members it now mentions. */
export function editMessage(db: Database.Database, messageId: string, bodyMd: string, mentions: string[], now: number): void {
  db.transaction(() => {
    db.prepare('UPDATE messages SET body_md = ?, edited_at = ? WHERE id = ?').run(bodyMd, now, messageId);
    db.prepare('DELETE FROM message_mentions WHERE message_id = ?').run(messageId);
    const add = db.prepare('INSERT OR IGNORE INTO message_mentions (message_id, member_id) VALUES (?, ?)');
    for (const m of mentions) add.run(messageId, m);
  })();
}

/** The most different emoji one message carries. */
const MAX_DISTINCT_REACTIONS = 50;

/**
 * Takes the member's reaction off the message, or puts it on: 'removed', 'added', or 'full' when the message
 * already carries the most different emoji (nothing changes then).
 */
export function toggleReaction(db: Database.Database, messageId: string, memberId: string, emoji: string, now: number): 'added' | 'removed' | 'full' {
  const removed = db.prepare('DELETE FROM reactions WHERE message_id = ? AND member_id = ? AND emoji = ?').run(messageId, memberId, emoji).changes;
  if (removed) return 'removed';
  const distinct = db.prepare('SELECT COUNT(DISTINCT emoji) FROM reactions WHERE message_id = ?').pluck().get(messageId) as number;
  if (distinct >= MAX_DISTINCT_REACTIONS) return 'full';
  db.prepare('INSERT INTO reactions (message_id, member_id, emoji, created_at) VALUES (?, ?, ?, ?)').run(messageId, memberId, emoji, now);
  return 'added';
}

/** Pins the message (`pinnedAt` a time, by `memberId`) or takes its pin off (`pinnedAt` null). */
export function setPinned(db: Database.Database, messageId: string, pinnedAt: number | null, memberId: string | null): void {
  db.prepare('UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?').run(pinnedAt, memberId, messageId);
}

/** The name of a message's author, or undefined when the member is gone. */
export function authorName(db: Database.Database, memberId: string): string | undefined {
  return db.prepare('SELECT name FROM members WHERE id = ?').pluck().get(memberId) as string | undefined;
}
