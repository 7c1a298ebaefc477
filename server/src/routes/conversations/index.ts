import type { FastifyInstance, FastifyPluginAsync } from 'fastify';
import type {
  AroundWindow,
  ConversationDetail,
  ConversationList,
  MemberDirectory,
  MessagePage,
  OrgAnswer,
  PinList,
  SentMessage,
} from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { newId } from '../../lib/ids.js';
import { parseTime } from '../../lib/time.js';
import { bodyOf, bool, id, intParam, optionalText, text } from '../../lib/validate.js';
import {
  conversationMemberIds,
  readableConversation,
  requireConversationAdmin,
  requireWriter,
  type ConversationRow,
} from '../../services/access.js';
import { MAX_BODY, postMessage, resolveAttachments } from '../../services/messages.js';
import type { MemberPrincipal, MemberRow } from '../../services/principal.js';
import { toConversation, toMessages, type MessageRow } from '../../services/serialize.js';
import { member, noContent, params, query } from '../helpers.js';
import { isoOrNull } from '../../lib/time.js';

function workspaceMember(app: FastifyInstance, workspaceId: string, memberId: string): MemberRow | null {
  return (
    (app.db.prepare('SELECT * FROM members WHERE id = ? AND workspace_id = ? AND removed_at IS NULL').get(memberId, workspaceId) as
      | MemberRow
      | undefined) ?? null
  );
}

function addToConversation(app: FastifyInstance, conversationId: string, memberId: string, role: 'admin' | 'member'): boolean {
  const r = app.db
    .prepare('INSERT OR IGNORE INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, ?, ?)')
    .run(conversationId, memberId, role, app.clock());
  if (r.changes > 0) app.hub.subscribeMember(memberId, conversationId);
  return r.changes > 0;
}

/** Whether another channel of the workspace already has this name (names compare without case). */
function channelNameTaken(app: FastifyInstance, workspaceId: string, name: string, exceptId: string | null): boolean {
  return !!app.db
    .prepare("SELECT 1 FROM conversations WHERE workspace_id = ? AND kind = 'channel' AND name = ? COLLATE NOCASE AND id IS NOT ?")
    .get(workspaceId, name, exceptId);
}

/** Tells members who were added to a conversation by someone else, so their list can show it. */
function announceJoined(app: FastifyInstance, conversationId: string, memberIds: string[]): void {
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

function listMessages(
  app: FastifyInstance,
  conversationId: string,
  parentId: string | null,
  where: string,
  args: unknown[],
  order: 'ASC' | 'DESC',
  limit: number,
): MessageRow[] {
  const parent = parentId === null ? 'parent_id IS NULL' : 'parent_id = ?';
  const rows = app.db
    .prepare(
      `SELECT * FROM messages WHERE conversation_id = ? AND ${parent} AND (deleted_at IS NULL OR reply_count > 0) ${where}
       ORDER BY seq ${order} LIMIT ?`,
    )
    .all(conversationId, ...(parentId === null ? [] : [parentId]), ...args, limit) as MessageRow[];
  return rows;
}

/** Conversations, their members and read state, and the message history of each. */
const conversations: FastifyPluginAsync = async (app) => {
  app.get('/conversations', async (req, reply): Promise<ConversationList> => {
    const who = member(app, req, reply);
    const rows = app.db
      .prepare(
        `SELECT c.* FROM conversations c JOIN conversation_members cm ON cm.conversation_id = c.id
          WHERE cm.member_id = ? AND c.workspace_id = ?
          ORDER BY c.kind, CASE WHEN c.kind = 'channel' THEN c.name END COLLATE NOCASE, c.last_message_at DESC, c.id`,
      )
      .all(who.member.id, who.workspaceId) as ConversationRow[];
    return { conversations: rows.map((c) => toConversation(app.db, c, who.member.id)) };
  });

  app.post('/conversations', async (req, reply) => {
    const who = member(app, req, reply);
    requireWriter(who);
    const b = bodyOf(req.body);
    if (b.kind === 'dm') {
      // The other member is named; the conversation with oneself names oneself.
      if (!Array.isArray(b.memberIds) || b.memberIds.length === 0 || b.memberIds.length > 8) return invalid('memberIds');
      const others = b.memberIds.map((m) => id(m, 'memberIds'));
      for (const m of others) if (!workspaceMember(app, who.workspaceId, m)) return fail(404, 'member_not_found');
      return { id: findOrCreateDm(app, who, others) };
    }
    if (b.kind !== 'channel') return invalid('kind');
    const name = text(b.name, 'name', { max: 80 });
    const topic = optionalText(b.topic, 'topic', 250);
    if (channelNameTaken(app, who.workspaceId, name, null)) return fail(409, 'name_in_use');
    const cid = newId('c');
    app.db.transaction(() => {
      app.db
        .prepare("INSERT INTO conversations (id, workspace_id, kind, name, topic, created_by, created_at) VALUES (?, ?, 'channel', ?, ?, ?, ?)")
        .run(cid, who.workspaceId, name, topic || null, who.member.id, app.clock());
      addToConversation(app, cid, who.member.id, 'admin');
    })();
    return { id: cid };
  });

  app.get('/conversations/:id', async (req, reply): Promise<ConversationDetail> => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const members = app.db
      .prepare('SELECT member_id AS memberId, role FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid')
      .all(conversation.id) as ConversationDetail['members'];
    return { conversation: toConversation(app.db, conversation, who.member.id), members };
  });

  app.patch('/conversations/:id', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation, membership } = readableConversation(app.db, who, id(params(req).id, 'id'));
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const b = bodyOf(req.body);
    const name = b.name === undefined ? conversation.name : text(b.name, 'name', { max: 80 });
    const topic = b.topic === undefined ? conversation.topic : optionalText(b.topic, 'topic', 250);
    if (name !== null && channelNameTaken(app, who.workspaceId, name, conversation.id)) return fail(409, 'name_in_use');
    app.db.prepare('UPDATE conversations SET name = ?, topic = ? WHERE id = ?').run(name, topic || null, conversation.id);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return noContent(reply);
  });

  app.delete('/conversations/:id', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation, membership } = readableConversation(app.db, who, id(params(req).id, 'id'));
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const memberIds = conversationMemberIds(app.db, conversation.id);
    app.db.prepare('DELETE FROM conversations WHERE id = ?').run(conversation.id);
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds });
    for (const m of memberIds) app.hub.unsubscribeMember(m, conversation.id);
    return noContent(reply);
  });

  for (const [path, value] of [
    ['archive', 1],
    ['unarchive', 0],
  ] as const) {
    app.post(`/conversations/:id/${path}`, async (req, reply) => {
      const who = member(app, req, reply);
      const { conversation, membership } = readableConversation(app.db, who, id(params(req).id, 'id'));
      if (conversation.kind === 'channel') requireConversationAdmin(who, membership);
      app.db.prepare('UPDATE conversations SET archived = ? WHERE id = ?').run(value, conversation.id);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
      return noContent(reply);
    });
  }

  app.post('/conversations/:id/mute', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const muted = bool(bodyOf(req.body).muted, 'muted');
    app.db.prepare('UPDATE conversation_members SET muted = ? WHERE conversation_id = ? AND member_id = ?').run(muted ? 1 : 0, conversation.id, who.member.id);
    return noContent(reply);
  });

  // The page reports typing on every edit; others hear of it at most once per interval.
  const lastTyping = new Map<string, number>();
  const TYPING_INTERVAL_MS = 1500;

  app.post('/conversations/:id/typing', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const key = `${conversation.id}:${who.member.id}`;
    const now = app.clock();
    if (now - (lastTyping.get(key) ?? -Infinity) < TYPING_INTERVAL_MS) return noContent(reply);
    lastTyping.set(key, now);
    if (lastTyping.size > 10_000) lastTyping.clear();
    app.hub.publish(
      { type: 'typing', conversationId: conversation.id, memberId: who.member.id },
      { conversationId: conversation.id, exceptMemberId: who.member.id },
      { ephemeral: true },
    );
    return noContent(reply);
  });

  app.post('/conversations/:id/read', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const now = app.clock();
    app.db
      .prepare('UPDATE conversation_members SET last_read_seq = ?, last_read_at = ? WHERE conversation_id = ? AND member_id = ?')
      .run(conversation.next_seq - 1, now, conversation.id, who.member.id);
    // Read state is the reader's own business: only their connections hear of it.
    app.hub.publish(
      { type: 'conversation.read', conversationId: conversation.id, memberId: who.member.id, lastReadAt: isoOrNull(now), unread: false },
      { memberIds: [who.member.id] },
    );
    return noContent(reply);
  });

  app.post('/conversations/:id/members', async (req, reply) => {
    const who = member(app, req, reply);
    requireWriter(who);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    const b = bodyOf(req.body);
    if (!Array.isArray(b.memberIds) || b.memberIds.length === 0 || b.memberIds.length > 50) return invalid('memberIds');
    const ids = b.memberIds.map((m) => id(m, 'memberIds'));
    for (const m of ids) if (!workspaceMember(app, who.workspaceId, m)) return fail(404, 'member_not_found');
    const added = ids.filter((m) => addToConversation(app, conversation.id, m, 'member'));
    if (added.length) {
      announceJoined(app, conversation.id, added);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    }
    return noContent(reply);
  });

  app.delete('/conversations/:id/members/:memberId', async (req, reply) => {
    const who = member(app, req, reply);
    const { conversation, membership } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const target = id(params(req).memberId, 'memberId');
    // A direct conversation keeps its members: it is found again by who is in it.
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    if (target !== who.member.id) requireConversationAdmin(who, membership);
    const r = app.db.prepare('DELETE FROM conversation_members WHERE conversation_id = ? AND member_id = ?').run(conversation.id, target);
    if (r.changes === 0) return fail(404, 'member_not_found');
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds: [target] });
    app.hub.unsubscribeMember(target, conversation.id);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return noContent(reply);
  });

  app.get('/conversations/:id/messages', async (req, reply): Promise<MessagePage> => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const q = query(req);
    const parentId = q.parent_id ? id(q.parent_id, 'parent_id') : null;
    const limit = intParam(q.limit, 'limit', 1, 200, 50);
    let where = '';
    const args: unknown[] = [];
    if (q.beforeSeq !== undefined) {
      where = 'AND seq < ?';
      args.push(intParam(q.beforeSeq, 'beforeSeq', 0, Number.MAX_SAFE_INTEGER, 0));
    } else if (q.before !== undefined) {
      const t = parseTime(q.before);
      if (t === null) return invalid('before');
      where = 'AND created_at < ?';
      args.push(t);
    }
    const rows = listMessages(app, conversation.id, parentId, where, args, 'DESC', limit + 1);
    const hasMore = rows.length > limit;
    const page = rows.slice(0, limit).reverse();
    return { messages: toMessages(app.db, page), hasMore };
  });

  app.get('/conversations/:id/messages/around', async (req, reply): Promise<AroundWindow> => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const q = query(req);
    const targetId = id(q.messageId, 'messageId');
    const before = intParam(q.before, 'before', 0, 100, 25);
    const after = intParam(q.after, 'after', 0, 100, 25);
    const target = app.db.prepare('SELECT * FROM messages WHERE id = ? AND conversation_id = ?').get(targetId, conversation.id) as
      | MessageRow
      | undefined;
    if (!target) return fail(404, 'not_found');
    const parentId = target.parent_id;
    const older = listMessages(app, conversation.id, parentId, 'AND seq < ?', [target.seq], 'DESC', before + 1);
    const newer = listMessages(app, conversation.id, parentId, 'AND seq > ?', [target.seq], 'ASC', after);
    const hasEarlier = older.length > before;
    const rows = [...older.slice(0, before).reverse(), target, ...newer];
    const parentRow = parentId ? (app.db.prepare('SELECT * FROM messages WHERE id = ?').get(parentId) as MessageRow | undefined) : undefined;
    return {
      messages: toMessages(app.db, rows),
      targetId,
      hasEarlier,
      parentId,
      parentMessage: parentRow ? toMessages(app.db, [parentRow])[0]! : null,
    };
  });

  app.post('/conversations/:id/messages', async (req, reply): Promise<SentMessage> => {
    const who = member(app, req, reply);
    requireWriter(who);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    if (conversation.archived) return fail(403, 'conversation_archived');
    const b = bodyOf(req.body);
    const bodyMd = typeof b.bodyMd === 'string' ? b.bodyMd : b.bodyMd === undefined ? '' : invalid('bodyMd');
    if (bodyMd.length > MAX_BODY) return invalid('bodyMd');
    const parentId = b.parentId === undefined || b.parentId === null ? null : id(b.parentId, 'parentId');
    const clientMessageId = b.clientMessageId === undefined || b.clientMessageId === null ? null : id(b.clientMessageId, 'clientMessageId');
    const attachments = resolveAttachments(app, who.member, b.attachments);
    if (!bodyMd.trim() && attachments.length === 0) return invalid('bodyMd');
    const { message, created } = postMessage(app, who.member, conversation, { bodyMd, parentId, attachments, clientMessageId });
    reply.status(created ? 201 : 200);
    return { message };
  });

  app.get('/conversations/:id/pins', async (req, reply): Promise<PinList> => {
    const who = member(app, req, reply);
    const { conversation } = readableConversation(app.db, who, id(params(req).id, 'id'));
    const rows = app.db
      .prepare('SELECT * FROM messages WHERE conversation_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL ORDER BY pinned_at DESC LIMIT 200')
      .all(conversation.id) as MessageRow[];
    return { pins: toMessages(app.db, rows) };
  });

  app.get('/members', async (req, reply): Promise<MemberDirectory> => {
    const who = member(app, req, reply);
    const rows = app.db
      .prepare(
        `SELECT m.*, u.email AS email, u.status_emoji, u.status_text, u.status_expires_at
           FROM members m LEFT JOIN users u ON u.id = m.user_id
          WHERE m.workspace_id = ? AND m.removed_at IS NULL ORDER BY m.name COLLATE NOCASE, m.id`,
      )
      .all(who.workspaceId) as (MemberRow & { email: string | null; status_emoji: string | null; status_text: string | null; status_expires_at: number | null })[];
    const out: MemberDirectory = { humans: [], agents: [] };
    for (const m of rows) {
      if (m.kind === 'agent') {
        out.agents.push({
          memberId: m.id,
          agentId: m.agent_id ?? m.id,
          kind: 'agent',
          name: m.name,
          handle: m.handle,
          title: m.title,
          brief: m.brief,
          status: m.agent_status ?? 'active',
          avatarColor: m.avatar_color,
        });
      } else {
        out.humans.push({
          memberId: m.id,
          id: m.user_id ?? '',
          kind: 'user',
          name: m.name,
          handle: m.handle,
          email: m.email ?? '',
          role: m.role,
          title: m.title,
          avatarColor: m.avatar_color,
          avatarUrl: null,
          statusEmoji: m.status_emoji,
          statusText: m.status_text,
          statusExpiresAt: isoOrNull(m.status_expires_at),
        });
      }
    }
    return out;
  });

  app.get('/org', async (req, reply): Promise<OrgAnswer> => {
    const who = member(app, req, reply);
    const rows = app.db
      .prepare('SELECT * FROM members WHERE workspace_id = ? AND removed_at IS NULL ORDER BY created_at, id')
      .all(who.workspaceId) as MemberRow[];
    return {
      nodes: rows.map((m) => ({
        memberId: m.id,
        name: m.name,
        handle: m.handle,
        avatarColor: m.avatar_color,
        kind: m.kind,
        status: m.kind === 'agent' ? (m.agent_status ?? 'active') : app.hub.isOnline(m.id) ? 'online' : 'offline',
        title: m.title,
        reportsTo: m.reports_to,
      })),
    };
  });
};

export default conversations;
