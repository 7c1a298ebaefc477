import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AroundWindow, MessagePage, PinList, SentMessage } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { FileKey, Id, IdParams, IntText, Nullable, OptionalIdText } from '../../lib/schema.js';
import { parseTime } from '../../lib/time.js';
import { clampInt } from '../../lib/validate.js';
import { mayPost, mayRead } from '../../services/access.js';
import {
  listMessages,
  MAX_ATTACHMENTS,
  MAX_BODY,
  messageInConversation,
  pinnedMessages,
  postMessage,
  resolveAttachments,
  type ListWindow,
} from '../../services/messages.js';
import { loadMessage, toMessages } from '../../services/serialize.js';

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

/**
 * A conversation's messages, under "/conversations/{id}": its history (pages, the window around one message),
 * sending, and its pins. What is done to one message is under "/messages".
 */
const conversationMessages: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('/:id/messages', { config: member, schema: { params: IdParams, querystring: HistoryQuery } }, async (req): Promise<MessagePage> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    const q = req.query;
    const parentId = q.parent_id ? q.parent_id : null;
    const limit = clampInt(q.limit, 1, 200, 50);
    let from: ListWindow['from'];
    if (q.beforeSeq !== undefined) {
      from = { seqBefore: clampInt(q.beforeSeq, 0, Number.MAX_SAFE_INTEGER, 0) };
    } else if (q.before !== undefined) {
      const t = parseTime(q.before);
      if (t === null) return invalid('before');
      from = { createdBefore: t };
    }
    const rows = listMessages(app.db, conversation.id, { parentId, from, order: 'DESC', limit: limit + 1 });
    const hasMore = rows.length > limit;
    const page = rows.slice(0, limit).reverse();
    return { messages: toMessages(app.db, page), hasMore };
  });

  app.get('/:id/messages/around', { config: member, schema: { params: IdParams, querystring: AroundQuery } }, async (req): Promise<AroundWindow> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    const targetId = req.query.messageId;
    const before = clampInt(req.query.before, 0, 100, 25);
    const after = clampInt(req.query.after, 0, 100, 25);
    const target = messageInConversation(app.db, conversation.id, targetId);
    if (!target) return fail(404, 'not_found');
    const parentId = target.parent_id;
    const older = listMessages(app.db, conversation.id, { parentId, from: { seqBefore: target.seq }, order: 'DESC', limit: before + 1 });
    const newer = listMessages(app.db, conversation.id, { parentId, from: { seqAfter: target.seq }, order: 'ASC', limit: after });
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

  app.post('/:id/messages', { config: member, schema: { params: IdParams, body: SendBody } }, async (req, reply): Promise<SentMessage> => {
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

  app.get('/:id/pins', { config: member, schema: { params: IdParams } }, async (req): Promise<PinList> => {
    const { conversation } = mayRead(app.db, req.member, req.params.id);
    return { pins: toMessages(app.db, pinnedMessages(app.db, conversation.id)) };
  });
};

export default conversationMessages;
