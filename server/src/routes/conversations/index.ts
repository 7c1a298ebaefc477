import type { FastifyInstance, FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { ConversationDetail, ConversationList, CreatedId } from '@tidewren/protocol/src/api.js';
import { fail } from '../../lib/errors.js';
import { newId } from '../../lib/ids.js';
import { Id, IdParams, Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import { isoOrNull } from '../../lib/time.js';
import { optionalText, text } from '../../lib/validate.js';
import { conversationMemberIds, mayRead, requireConversationAdmin, requireWriter, type ConversationRow } from '../../services/access.js';
import { requireBotDmAllowed } from '../../services/agents.js';
import type { MemberPrincipal, MemberRow } from '../../services/principal.js';
import { toConversation } from '../../services/serialize.js';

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
function findOrCreateDm(app: FastifyInstance, who: MemberPrincipal, otherIds: string[]): string {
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

/** Conversations: the list, creating channels and direct conversations, settings, membership and read state. */
const conversations: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('/conversations', { config: member }, async (req): Promise<ConversationList> => {
    const who = req.member;
    const rows = app.db
      .prepare(
        `SELECT c.* FROM conversations c JOIN conversation_members cm ON cm.conversation_id = c.id
          WHERE cm.member_id = ? AND c.workspace_id = ?
          ORDER BY c.kind, CASE WHEN c.kind = 'channel' THEN c.name END COLLATE NOCASE, c.last_message_at DESC, c.id`,
      )
      .all(who.member.id, who.workspaceId) as ConversationRow[];
    return { conversations: rows.map((c) => toConversation(app.db, c, who.member.id)) };
  });

  app.post('/conversations', { config: member, schema: { body: CreateBody, response: { 200: CreatedIdSchema } } }, async (req): Promise<CreatedId> => {
    const who = req.member;
    requireWriter(who);
    const b = req.body;
    if (b.kind === 'dm') {
      for (const m of b.memberIds) {
        const other = workspaceMember(app, who.workspaceId, m);
        if (!other) return fail(404, 'member_not_found');
        requireBotDmAllowed(app.db, who, other);
      }
      return { id: findOrCreateDm(app, who, b.memberIds) };
    }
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

  app.get('/conversations/:id', { config: member, schema: { params: IdParams } }, async (req): Promise<ConversationDetail> => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    const members = app.db
      .prepare('SELECT member_id AS memberId, role FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid')
      .all(conversation.id) as ConversationDetail['members'];
    return { conversation: toConversation(app.db, conversation, who.member.id), members };
  });

  app.patch('/conversations/:id', { config: member, schema: { params: IdParams, body: PatchBody } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const b = req.body;
    const name = b.name === undefined ? conversation.name : text(b.name, 'name', { max: 80 });
    const topic = b.topic === undefined ? conversation.topic : optionalText(b.topic, 'topic', 250);
    if (name !== null && channelNameTaken(app, who.workspaceId, name, conversation.id)) return fail(409, 'name_in_use');
    app.db.prepare('UPDATE conversations SET name = ?, topic = ? WHERE id = ?').run(name, topic || null, conversation.id);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return reply.status(204).send();
  });

  app.delete('/conversations/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    requireConversationAdmin(who, membership);
    const memberIds = conversationMemberIds(app.db, conversation.id);
    app.db.prepare('DELETE FROM conversations WHERE id = ?').run(conversation.id);
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds });
    for (const m of memberIds) app.hub.unsubscribeMember(m, conversation.id);
    return reply.status(204).send();
  });

  for (const [path, value] of [
    ['archive', 1],
    ['unarchive', 0],
  ] as const) {
    app.post(`/conversations/:id/${path}`, { config: member, schema: { params: IdParams } }, async (req, reply) => {
      const who = req.member;
      const { conversation, membership } = mayRead(app.db, who, req.params.id);
      if (conversation.kind === 'channel') requireConversationAdmin(who, membership);
      app.db.prepare('UPDATE conversations SET archived = ? WHERE id = ?').run(value, conversation.id);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
      return reply.status(204).send();
    });
  }

  app.post('/conversations/:id/mute', { config: member, schema: { params: IdParams, body: MuteBody } }, async (req, reply) => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    app.db
      .prepare('UPDATE conversation_members SET muted = ? WHERE conversation_id = ? AND member_id = ?')
      .run(req.body.muted ? 1 : 0, conversation.id, who.member.id);
    return reply.status(204).send();
  });

  // The page reports typing on every edit; others hear of it at most once per interval.
  const lastTyping = new Map<string, number>();
  const TYPING_INTERVAL_MS = 1500;

  app.post('/conversations/:id/typing', { config: member, schema: { params: IdParams } }, async (req, reply) => {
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

  app.post('/conversations/:id/read', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation } = mayRead(app.db, who, req.params.id);
    const now = app.clock();
    app.db
      .prepare('UPDATE conversation_members SET last_read_seq = ?, last_read_at = ? WHERE conversation_id = ? AND member_id = ?')
      .run(conversation.next_seq - 1, now, conversation.id, who.member.id);
    // Read state is the reader's own business: only their connections hear of it.
    app.hub.publish(
      { type: 'conversation.read', conversationId: conversation.id, memberId: who.member.id, lastReadAt: isoOrNull(now), unread: false },
      { memberIds: [who.member.id] },
    );
    return reply.status(204).send();
  });

  app.post('/conversations/:id/members', { config: member, schema: { params: IdParams, body: AddMembersBody } }, async (req, reply) => {
    const who = req.member;
    requireWriter(who);
    const { conversation } = mayRead(app.db, who, req.params.id);
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    const ids = req.body.memberIds;
    for (const m of ids) if (!workspaceMember(app, who.workspaceId, m)) return fail(404, 'member_not_found');
    const added = ids.filter((m) => addToConversation(app, conversation.id, m, 'member'));
    if (added.length) {
      announceJoined(app, conversation.id, added);
      app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    }
    return reply.status(204).send();
  });

  app.delete('/conversations/:id/members/:memberId', { config: member, schema: { params: MemberParams } }, async (req, reply) => {
    const who = req.member;
    const { conversation, membership } = mayRead(app.db, who, req.params.id);
    const target = req.params.memberId;
    // A direct conversation keeps its members: it is found again by who is in it.
    if (conversation.kind !== 'channel') return fail(400, 'validation');
    if (target !== who.member.id) requireConversationAdmin(who, membership);
    const r = app.db.prepare('DELETE FROM conversation_members WHERE conversation_id = ? AND member_id = ?').run(conversation.id, target);
    if (r.changes === 0) return fail(404, 'member_not_found');
    app.hub.publish({ type: 'membership.revoked', scope: 'conversation', conversationId: conversation.id }, { memberIds: [target] });
    app.hub.unsubscribeMember(target, conversation.id);
    app.hub.publish({ type: 'conversation.updated', conversationId: conversation.id }, { conversationId: conversation.id });
    return reply.status(204).send();
  });
};

export default conversations;
