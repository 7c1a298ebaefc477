import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { TranslationAnswer, UnreadFromAnswer } from '@tidewren/protocol/src/api.js';
import { translate } from '../../fixtures/previews.js';
import { fail, invalid } from '../../lib/errors.js';
import { IdParams, type Assert, type Exactly } from '../../lib/schema.js';
import { iso, isoOrNull } from '../../lib/time.js';
import { text } from '../../lib/validate.js';
import { mayPost, requireOpen } from '../../services/access.js';
import { setReadState } from '../../services/conversations.js';
import {
  authorName,
  deleteMessage,
  editMessage,
  findMentions,
  MAX_BODY,
  readableMessage,
  setPinned,
  toggleReaction,
} from '../../services/messages.js';
import { canModerate, filingOptions, reportNote, storeReport } from '../../services/moderation.js';
import { loadMessage } from '../../services/serialize.js';

const EditBody = Type.Object({ bodyMd: Type.String() });
const ReactionBody = Type.Object({ emoji: Type.String() });
const TranslateBody = Type.Object({ target: Type.String() });

const UnreadFromAnswerSchema = Type.Object({ conversationId: Type.String() });
type _unreadFrom = Assert<Exactly<typeof UnreadFromAnswerSchema, UnreadFromAnswer>>;

const EMOJI = /^[^\s\u0000-\u001f\u007f<>"'&]{1,32}$/u;

/**
 * What is done to one message, under "/messages/{id}": editing, deleting,
 * reactions, pins, "unread from here", translation and reports. A
 * conversation's history and sending are under "/conversations".
 */
const messages: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.patch('/:id', { config: member, schema: { params: IdParams, body: EditBody } }, async (req, reply) => {
    const who = req.member;
    const { msg, conversation } = readableMessage(app, who, req.params.id);
    if (msg.member_id !== who.member.id) return fail(403, 'unauthorized');
    requireOpen(conversation);
    const bodyMd = text(req.body.bodyMd, 'bodyMd', { max: MAX_BODY, trim: false });
    if (!bodyMd.trim()) return invalid('bodyMd');
    const now = app.clock();
    const mentions = findMentions(app, conversation.workspace_id, bodyMd);
    editMessage(app.db, msg.id, bodyMd, mentions, now);
    app.hub.publish(
      { type: 'message.edited', conversationId: conversation.id, messageId: msg.id, bodyMd, editedAt: iso(now) },
      { conversationId: conversation.id },
    );
    return reply.status(204).send();
  });

  app.delete('/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    if (msg.member_id !== who.member.id && !canModerate(app, who)) return fail(403, 'unauthorized');
    deleteMessage(app, msg);
    return reply.status(204).send();
  });

  app.post('/:id/reactions', { config: member, schema: { params: IdParams, body: ReactionBody } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    const { conversation } = mayPost(app.db, who, msg.conversation_id);
    const emoji = text(req.body.emoji, 'emoji', { max: 32 });
    if (!EMOJI.test(emoji)) return invalid('emoji');
    const outcome = toggleReaction(app.db, msg.id, who.member.id, emoji, app.clock());
    if (outcome === 'full') return fail(400, 'too_many_reactions');
    app.hub.publish(
      { type: 'reaction.toggled', conversationId: conversation.id, messageId: msg.id, memberId: who.member.id, emoji, added: outcome === 'added' },
      { conversationId: conversation.id },
    );
    return reply.status(204).send();
  });

  app.post('/:id/pin', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { msg } = readableMessage(app, who, req.params.id);
    const { conversation } = mayPost(app.db, who, msg.conversation_id);
    const pinnedAt = msg.pinned_at == null ? app.clock() : null;
    setPinned(app.db, msg.id, pinnedAt, pinnedAt ? who.member.id : null);
    app.hub.publish(
      { type: 'message.pinned', conversationId: conversation.id, messageId: msg.id, pinnedAt: isoOrNull(pinnedAt), memberId: pinnedAt ? who.member.id : null },
      { conversationId: conversation.id },
    );
    return reply.status(204).send();
  });

  app.post(
    '/:id/unread-from',
    { config: member, schema: { params: IdParams, response: { 200: UnreadFromAnswerSchema } } },
    async (req): Promise<UnreadFromAnswer> => {
      const who = req.member;
      const { msg, conversation } = readableMessage(app, who, req.params.id);
      // A reply marks from its root: read state follows the main list.
      const root = msg.parent_id ? loadMessage(app.db, msg.parent_id) ?? msg : msg;
      // The page places its "New messages" divider by the read time, so that time
      // must fall just before the message the user marked, not at the moment of marking.
      const readAt = root.created_at - 1;
      setReadState(app.db, conversation.id, who.member.id, root.seq - 1, readAt);
      app.hub.publish(
        { type: 'conversation.read', conversationId: conversation.id, memberId: who.member.id, lastReadAt: iso(readAt), unread: true },
        { memberIds: [who.member.id] },
      );
      return { conversationId: conversation.id };
    },
  );

  app.post('/:id/translate', { config: member, schema: { params: IdParams, body: TranslateBody } }, async (req): Promise<TranslationAnswer> => {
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

  app.post('/:id/report', filingOptions(app), async (req, reply) => {
    const who = req.member;
    const { msg, conversation } = readableMessage(app, who, req.params.id);
    if (msg.member_id === who.member.id) return fail(400, 'cannot_report_self');
    const note = reportNote(req.body.note);
    const author = authorName(app.db, msg.member_id);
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
  });
};

export default messages;
