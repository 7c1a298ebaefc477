import type { FastifyInstance, FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import { fail, invalid } from '../../lib/errors.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { bodyOf, id, text } from '../../lib/validate.js';
import { isWorkspaceAdmin, readableConversation, requireWriter } from '../../services/access.js';
import { findMentions, MAX_BODY } from '../../services/messages.js';
import type { MemberPrincipal } from '../../services/principal.js';
import { loadMessage, type MessageRow } from '../../services/serialize.js';
import { authConfig } from '../auth/index.js';
import { member, noContent, params } from '../helpers.js';

/** The message named in the path, readable by the caller and not deleted. */
export function readableMessage(app: FastifyInstance, req: FastifyRequest, reply: FastifyReply) {
  const who = member(app, req, reply);
  const msg = loadMessage(app.db, id(params(req).id, 'id'));
  if (!msg || msg.deleted_at != null) return fail(404, 'not_found');
  const access = readableConversation(app.db, who, msg.conversation_id);
  return { who, msg, ...access };
}

/** Moderators (workspace admins when the policy is "moderated") may remove others' messages. */
function canModerate(app: FastifyInstance, who: MemberPrincipal): boolean {
  return authConfig(app).memberPolicy === 'moderated' && isWorkspaceAdmin(who);
}

export function deleteMessage(app: FastifyInstance, msg: MessageRow): void {
  const now = app.clock();
  app.db.transaction(() => {
    app.db.prepare('UPDATE messages SET deleted_at = ?, pinned_at = NULL, pinned_by = NULL WHERE id = ?').run(now, msg.id);
    app.db.prepare('DELETE FROM reactions WHERE message_id = ?').run(msg.id);
    if (msg.parent_id) app.db.prepare('UPDATE messages SET reply_count = MAX(reply_count - 1, 0) WHERE id = ?').run(msg.parent_id);
  })();
  app.hub.publish({ type: 'message.deleted', conversationId: msg.conversation_id, messageId: msg.id }, { conversationId: msg.conversation_id });
}

/** An archived conversation is read-only: its messages keep their text, reactions and pins. */
function requireOpen(conversation: { archived: number }): void {
  if (conversation.archived) fail(403, 'conversation_archived');
}

const EMOJI = /^[^\s\u0000-\u001f\u007f<>"'&]{1,32}$/u;

/** Editing, deleting, reactions, pins and "unread from here" on one message. */
const messages: FastifyPluginAsync = async (app) => {
  app.patch('/messages/:id', async (req, reply) => {
    const { who, msg, conversation } = readableMessage(app, req, reply);
    if (msg.member_id !== who.member.id) return fail(403, 'unauthorized');
    requireOpen(conversation);
    const bodyMd = text(bodyOf(req.body).bodyMd, 'bodyMd', { max: MAX_BODY, trim: false });
    if (!bodyMd.trim()) return invalid('bodyMd');
    const now = app.clock();
    const mentions = findMentions(app, conversation.workspace_id, bodyMd);
    app.db.transaction(() => {
      app.db.prepare('UPDATE messages SET body_md = ?, edited_at = ? WHERE id = ?').run(bodyMd, now, msg.id);
      app.db.prepare('DELETE FROM message_mentions WHERE message_id = ?').run(msg.id);
      const add = app.db.prepare('INSERT OR IGNORE INTO message_mentions (message_id, member_id) VALUES (?, ?)');
      for (const m of mentions) add.run(msg.id, m);
    })();
    app.hub.publish(
      { type: 'message.edited', conversationId: conversation.id, messageId: msg.id, bodyMd, editedAt: iso(now) },
      { conversationId: conversation.id },
    );
    return noContent(reply);
  });

  app.delete('/messages/:id', async (req, reply) => {
    const { who, msg } = readableMessage(app, req, reply);
    if (msg.member_id !== who.member.id && !canModerate(app, who)) return fail(403, 'unauthorized');
    deleteMessage(app, msg);
    return noContent(reply);
  });

  app.post('/messages/:id/reactions', async (req, reply) => {
    const { who, msg, conversation } = readableMessage(app, req, reply);
    requireWriter(who);
    requireOpen(conversation);
    const emoji = text(bodyOf(req.body).emoji, 'emoji', { max: 32 });
    if (!EMOJI.test(emoji)) return invalid('emoji');
    const removed = app.db
      .prepare('DELETE FROM reactions WHERE message_id = ? AND member_id = ? AND emoji = ?')
      .run(msg.id, who.member.id, emoji).changes;
    if (!removed) {
      const distinct = app.db.prepare('SELECT COUNT(DISTINCT emoji) FROM reactions WHERE message_id = ?').pluck().get(msg.id) as number;
      if (distinct >= 50) return fail(400, 'too_many_reactions');
      app.db
        .prepare('INSERT INTO reactions (message_id, member_id, emoji, created_at) VALUES (?, ?, ?, ?)')
        .run(msg.id, who.member.id, emoji, app.clock());
    }
    app.hub.publish(
      { type: 'reaction.toggled', conversationId: conversation.id, messageId: msg.id, memberId: who.member.id, emoji, added: !removed },
      { conversationId: conversation.id },
    );
    return noContent(reply);
  });

  app.post('/messages/:id/pin', async (req, reply) => {
    const { who, msg, conversation } = readableMessage(app, req, reply);
    requireWriter(who);
    requireOpen(conversation);
    const pinnedAt = msg.pinned_at == null ? app.clock() : null;
    app.db.prepare('UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?').run(pinnedAt, pinnedAt ? who.member.id : null, msg.id);
    app.hub.publish(
      { type: 'message.pinned', conversationId: conversation.id, messageId: msg.id, pinnedAt: isoOrNull(pinnedAt), memberId: pinnedAt ? who.member.id : null },
      { conversationId: conversation.id },
    );
    return noContent(reply);
  });

  app.post('/messages/:id/unread-from', async (req, reply) => {
    const { who, msg, conversation } = readableMessage(app, req, reply);
    // A reply marks from its root: read state follows the main list.
    const root = msg.parent_id ? loadMessage(app.db, msg.parent_id) ?? msg : msg;
    // The page places its "New messages" divider by the read time, so that time
    // must fall just before the message the user marked, not at the moment of marking.
    const readAt = root.created_at - 1;
    app.db
      .prepare('UPDATE conversation_members SET last_read_seq = ?, last_read_at = ? WHERE conversation_id = ? AND member_id = ?')
      .run(root.seq - 1, readAt, conversation.id, who.member.id);
    app.hub.publish(
      { type: 'conversation.read', conversationId: conversation.id, memberId: who.member.id, lastReadAt: iso(readAt), unread: true },
      { memberIds: [who.member.id] },
    );
    return { conversationId: conversation.id };
  });
};

export default messages;
