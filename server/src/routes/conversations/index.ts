import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { ConversationDetail, ConversationList, CreatedId } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { Id, IdParams, Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import { isoOrNull } from '../../lib/time.js';
import { optionalText, text } from '../../lib/validate.js';
import { conversationMemberIds, mayRead, requireConversationAdmin, requireWriter } from '../../services/access.js';
import { requireBotDmAllowed } from '../../services/agents.js';
import {
  addToConversation,
  announceJoined,
  channelNameTaken,
  conversationMembers,
  createChannel,
  deleteConversation,
  findOrCreateDm,
  memberConversations,
  removeFromConversation,
  setArchived,
  setMuted,
  setReadState,
  updateChannel,
  workspaceMember,
} from '../../services/conversations.js';
import { toConversation } from '../../services/serialize.js';
import conversationMessages from './messages.js';

// Names are trimmed before their length is checked (in code); a topic is
// measured as given and stored trimmed.
const Topic = Nullable(Type.String());

const CreateBody = Type.Union([
  Type.Object({
    kind: Type.Literal('dm'),
    // The other members; the conversation with oneself names oneself.
    memberIds: Type.Array(Id, { minItems: 1, maxItems: 8 }),
  }),
  Type.Object({
    kind: Type.Literal('channel'),
    name: Type.String(),
    topic: Type.Optional(Topic),
  }),
]);

const PatchBody = Type.Object({ name: Type.Optional(Type.String()), topic: Type.Optional(Topic) });
const MuteBody = Type.Object({ muted: Type.Boolean() });
const AddMembersBody = Type.Object({ memberIds: Type.Array(Id, { minItems: 1, maxItems: 50 }) });
const MemberParams = Type.Object({ id: Id, memberId: Id });

const CreatedIdSchema = Type.Object({ id: Type.String() });
type _createdId = Assert<Exactly<typeof CreatedIdSchema, CreatedId>>;

/** Conversations: the list, creating channels and direct conversations, settings, membership and read state, and each one's messages. */
const conversations: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member }, async (req): Promise<ConversationList> => {
    const who = req.member;
    const rows = memberConversations(app.db, who.workspaceId, who.member.id);
    return { conversations: rows.map((c) => toConversation(app.db, c, who.member.id)) };
  });

  app.post('', { config: member, schema: { body: CreateBody, response: { 200: CreatedIdSchema } } }, async (req): Promise<CreatedId> => {
    const who = req.member;
    requireWriter(who);
    const b = req.body;
    if (b.kind === 'dm') {
      for (const m of b.memberIds) {
        const other = workspaceMember(app.db, who.workspaceId, m);
        if (!other) return fail(404, 'member_not_found');
        requireBotDmAllowed(app.db, who, other);
      }
      return { id: findOrCreateDm(app, who, b.memberIds) };
    }
    const name = text(b.name, 'name', { max: 80 });
    const topic = optionalText(b.topic, 'topic', 250);
    if (channelNameTaken(app.db, who.workspaceId, name, null)) return fail(409, 'name_in_use');
    return { id: createChannel(app, who, name, topic) };
  });

  app.get('/:id', { config: member, schema: { params: IdParams } }, async (req): Promise<ConversationDetail> => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    return { conversation: toConversation(app.db, conversation, who.member.id), members: conversationMembers(app.db, conversation.id) };
  });

  app.patch('/:id', { config: member, schema: { params: IdParams, body: PatchBody } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const b = req.body;
    const name = b.name === undefined ? conversation.name : text(b.name, 'name', { max: 80 });
    const topic = b.topic === undefined ? conversation.topic : optionalText(b.topic, 'topic', 250);
    if (name !== null && channelNameTaken(app.db, who.workspaceId, name, conversation.id)) return fail(409, 'name_in_use');
    updateChannel(app.db, conversation.id, name, topic);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return reply.status(204).send();
  });

  app.delete('/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const memberIds = conversationMemberIds(app.db, conversation.id);
    deleteConversation(app.db, conversation.id);
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds });
    for (const m of memberIds) app.hub.unsubscribeMember(m, conversation.id);
    return reply.status(204).send();
  });

  for (const [path, value] of [
    ['archive', 1],
    ['unarchive', 0],
  ] as const) {
    app.post(`/:id/${path}`, { config: member, schema: { params: IdParams } }, async (req, reply) => {
      const who = req.member;
      const { conversation, membership } = mayRead(app.db, who, req.params.id);
      if (conversation.kind === 'channel') requireConversationAdmin(who, membership);
      setArchived(app.db, conversation.id, value);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
      return reply.status(204).send();
    });
  }

  app.post('/:id/mute', { config: member, schema: { params: IdParams, body: MuteBody } }, async (req, reply) => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    setMuted(app.db, conversation.id, who.member.id, req.body.muted);
    return reply.status(204).send();
  });

  // The page reports typing on every edit; others hear of it at most once per interval.
  const lastTyping = new Map<string, number>();
  const TYPING_INTERVAL_MS = 1500;

  app.post('/:id/typing', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    const key = `${conversation.id}:${who.member.id}`;
    const now = app.clock();
    if (now - (lastTyping.get(key) ?? -Infinity) < TYPING_INTERVAL_MS) return reply.status(204).send();
    lastTyping.set(key, now);
    if (lastTyping.size > 10_000) lastTyping.clear();
    app.hub.publish(
      { type: 'typing', conversationId: conversation.id, memberId: who.member.id },
      { conversationId: conversation.id, exceptMemberId: who.member.id },
      { ephemeral: true },
    );
    return reply.status(204).send();
  });

  app.post('/:id/read', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    const now = app.clock();
    setReadState(app.db, conversation.id, who.member.id, conversation.next_seq - 1, now);
    // Read state is the reader's own business: only their connections hear of it.
    app.hub.publish(
      { type: 'conversation.read', conversationId: conversation.id, memberId: who.member.id, lastReadAt: isoOrNull(now), unread: false },
      { memberIds: [who.member.id] },
    );
    return reply.status(204).send();
  });

  app.post('/:id/members', { config: member, schema: { params: IdParams, body: AddMembersBody } }, async (req, reply) => {
    const who = req.member;
    requireWriter(who);
    const { conversation } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    const ids = req.body.memberIds;
    for (const m of ids) if (!workspaceMember(app.db, who.workspaceId, m)) return fail(404, 'member_not_found');
    const added = ids.filter((m) => addToConversation(app, conversation.id, m, 'member'));
    if (added.length) {
      announceJoined(app, conversation.id, added);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    }
    return reply.status(204).send();
  });

  app.delete('/:id/members/:memberId', { config: member, schema: { params: MemberParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    const target = req.params.memberId;
    // A direct conversation keeps its members: it is found again by who is in it.
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    if (target !== who.member.id) requireConversationAdmin(who, membership);
    if (!removeFromConversation(app.db, conversation.id, target)) return fail(404, 'member_not_found');
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds: [target] });
    app.hub.unsubscribeMember(target, conversation.id);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return reply.status(204).send();
  });

  await app.register(conversationMessages);
};

export default conversations;
