import type { FastifyInstance, FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AroundWindow, MessagePage, PinList, SentMessage, TranslationAnswer, UnreadFromAnswer } from '@tidewren/protocol/src/api.js';
import { translate } from '../../fixtures/previews.js';
import { fail, invalid } from '../../lib/errors.js';
import { FileKey, Id, IdParams, IntText, Nullable, OptionalIdText, type Assert, type Exactly } from '../../lib/schema.js';
import { iso, isoOrNull, parseTime } from '../../lib/time.js';
import { clampInt, text } from '../../lib/validate.js';
import { mayPost, mayRead, requireOpen } from '../../services/access.js';
import { deleteMessage, findMentions, MAX_ATTACHMENTS, MAX_BODY, postMessage, readableMessage, resolveAttachments } from '../../services/messages.js';
import { canModerate, REPORT_REASONS, reportNote, requireModeration, storeReport } from '../../services/moderation.js';
import { loadMessage, toMessages, type MessageRow } from '../../services/serialize.js';

const HistoryQuery = Type.Object({
  parent_id: Type.Optional(OptionalIdText),
  limit: Type.Optional(IntText),
  beforeSeq: Type.Optional(IntText),
  // A time; checked in code, and only when no `beforeSeq` is given.
  before: Type.Optional(Type.String()),
});

const AroundQuery = Type.Object({
  messageId: Id,
  before: Type.Optional(IntText),
  after: Type.Optional(IntText),
});

const SendBody = Type.Object({
  bodyMd: Type.Optional(Type.String()),
  parentId: Type.Optional(Nullable(Id)),
  clientMessageId: Type.Optional(Nullable(Id)),
  // Attachments are named by key (or an attachment record, of which only the key is read).
  attachments: Type.Optional(Nullable(Type.Array(Type.Union([FileKey, Type.Object({ key: FileKey })]), { maxItems: MAX_ATTACHMENTS }))),
});

const EditBody = Type.Object({ bodyMd: Type.String() });
const ReactionBody = Type.Object({ emoji: Type.String() });
const TranslateBody = Type.Object({ target: Type.String() });
const ReportBody = Type.Object({
  reason: Type.Union(REPORT_REASONS.map((r) => Type.Literal(r))),
  note: Type.Optional(Nullable(Type.String())),
});

const UnreadFromAnswerSchema = Type.Object({ conversationId: Type.String() });
type _unreadFrom = Assert<Exactly<typeof UnreadFromAnswerSchema, UnreadFromAnswer>>;

const EMOJI = /^[^\s\u0000-\u001f\u007f<>"'&]{1,32}$/u;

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
  return app.db
    .prepare(
      `SELECT * FROM messages WHERE conversation_id = ? AND ${parent} AND (deleted_at IS NULL OR reply_count > 0) ${where}
       ORDER BY seq ${order} LIMIT ?`,
    )
    .all(conversationId, ...(parentId === null ? [] : [parentId]), ...args, limit) as MessageRow[];
}

/**
 * Every message route: a conversation's history (pages, the window around one
 * message, pins), sending, and editing, deleting, reactions, pins, "unread
 * from here", translation and reports on one message.
 */
const messages: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('/conversations/:id/messages', { config: member, schema: { params: IdParams, querystring: HistoryQuery } }, async (req): Promise<MessagePage> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    const q = req.query;
    const parentId = q.parent_id ? q.parent_id : null;
    const limit = clampInt(q.limit, 1, 200, 50);
    let where = '';
    const args: unknown[] = [];
    if (q.beforeSeq !== undefined) {
      where = 'AND seq < ?';
      args.push(clampInt(q.beforeSeq, 0, Number.MAX_SAFE_INTEGER, 0));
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

  app.get('/conversations/:id/messages/around', { config: member, schema: { params: IdParams, querystring: AroundQuery } }, async (req): Promise<AroundWindow> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    const targetId = req.query.messageId;
    const before = clampInt(req.query.before, 0, 100, 25);
    const after = clampInt(req.query.after, 0, 100, 25);
    const target = app.db.prepare('SELECT * FROM messages WHERE id = ? AND conversation_id = ?').get(targetId, conversation.id) as
      | MessageRow
      | undefined;
    if (!target) return fail(404, 'not_found');
    const parentId = target.parent_id;
    const older = listMessages(app, conversation.id, parentId, 'AND seq < ?', [target.seq], 'DESC', before + 1);
    const newer = listMessages(app, conversation.id, parentId, 'AND seq > ?', [target.seq], 'ASC', after);
    const hasEarlier = older.length > before;
    const rows = [...older.slice(0, before).reverse(), target, ...newer];
    const parentRow = parentId ? loadMessage(app.db, parentId) : undefined;
    return {
      messages: toMessages(app.db, rows),
      targetId,
      hasEarlier,
      parentId,
      parentMessage: parentRow ? toMessages(app.db, [parentRow])[0]! : null,
    };
  });

  app.post('/conversations/:id/messages', { config: member, schema: { params: IdParams, body: SendBody } }, async (req, reply): Promise<SentMessage> => {
    const who = req.member;
    const { conversation } = mayPost(app.db, who, req.params.id);
    const b = req.body;
    const bodyMd = b.bodyMd ?? '';
    if (bodyMd.length > MAX_BODY) return invalid('bodyMd');
    const attachments = resolveAttachments(app, who.member, b.attachments);
    if (!bodyMd.trim() && attachments.length === 0) return invalid('bodyMd');
    const { message, created } = postMessage(app, who.member, conversation, {
      bodyMd,
      parentId: b.parentId ?? null,
      attachments,
      clientMessageId: b.clientMessageId ?? null,
    });
    reply.status(created ? 201 : 200);
    return { message };
  });

  app.get('/conversations/:id/pins', { config: member, schema: { params: IdParams } }, async (req): Promise<PinList> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    const rows = app.db
      .prepare('SELECT * FROM messages WHERE conversation_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL ORDER BY pinned_at DESC LIMIT 200')
      .all(conversation.id) as MessageRow[];
    return { pins: toMessages(app.db, rows) };
  });

  app.patch('/messages/:id', { config: member, schema: { params: IdParams, body: EditBody } }, async (req, reply) => {
    const who = req.member;
    const { msg, conversation } = readableMessage(app, who, req.params.id);
    if (msg.member_id !== who.member.id) return fail(403, 'unauthorized');
    requireOpen(conversation);
    const bodyMd = text(req.body.bodyMd, 'bodyMd', { max: MAX_BODY, trim: false });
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
    return reply.status(204).send();
  });

  app.delete('/messages/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    if (msg.member_id !== who.member.id && !canModerate(app, who)) return fail(403, 'unauthorized');
    deleteMessage(app, msg);
    return reply.status(204).send();
  });

  app.post('/messages/:id/reactions', { config: member, schema: { params: IdParams, body: ReactionBody } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    const { conversation } = mayPost(app.db, who, msg.conversation_id);
    const emoji = text(req.body.emoji, 'emoji', { max: 32 });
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
    return reply.status(204).send();
  });

  app.post('/messages/:id/pin', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    const { conversation } = mayPost(app.db, who, msg.conversation_id);
    const pinnedAt = msg.pinned_at == null ? app.clock() : null;
    app.db.prepare('UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?').run(pinnedAt, pinnedAt ? who.member.id : null, msg.id);
    app.hub.publish(
      { type: 'message.pinned', conversationId: conversation.id, messageId: msg.id, pinnedAt: isoOrNull(pinnedAt), memberId: pinnedAt ? who.member.id : null },
      { conversationId: conversation.id },
    );
    return reply.status(204).send();
  });

  app.post(
    '/messages/:id/unread-from',
    { config: member, schema: { params: IdParams, response: { 200: UnreadFromAnswerSchema } } },
    async (req): Promise<UnreadFromAnswer> => {
      const who = req.member;
      const { msg, conversation } = readableMessage(app, who, req.params.id);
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
    },
  );

  app.post('/messages/:id/translate', { config: member, schema: { params: IdParams, body: TranslateBody } }, async (req): Promise<TranslationAnswer> => {
    const { msg } = readableMessage(app, req.member, req.params.id);
    const target = text(req.body.target, 'target', { max: 20 });
    if (!/^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(target)) return invalid('target');
    const mode = app.controls.translation;
    if (mode === 'busy') return fail(503, 'translate_busy');
    if (mode === 'credit') return fail(402, 'translate_credit_required');
    if (mode === 'unavailable') return fail(503, 'translate_unavailable');
    const result = translate(msg.body_md, target);
    if (!result) return fail(422, 'translate_unavailable');
    return result;
  });

  app.post(
    '/messages/:id/report',
    {
      config: { ...member, invalidCodes: { reason: 'invalid_report' } },
      onRequest: async () => requireModeration(app),
      schema: { params: IdParams, body: ReportBody },
    },
    async (req, reply) => {
      const who = req.member;
      const { msg, conversation } = readableMessage(app, who, req.params.id);
      if (msg.member_id === who.member.id) return fail(400, 'cannot_report_self');
      const note = reportNote(req.body.note);
      const author = app.db.prepare('SELECT name FROM members WHERE id = ?').pluck().get(msg.member_id) as string | undefined;
      storeReport(
        app,
        who,
        'message',
        msg.id,
        author ?? '',
        { name: author ?? '', conversationKind: conversation.kind, conversationName: conversation.name, text: msg.body_md.slice(0, 2000) },
        { reason: req.body.reason, note },
      );
      return reply.status(204).send();
    },
  );
};

export default messages;
