import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { NotificationList } from '@tidewren/protocol/src/api.js';
import { invalid } from '../../lib/errors.js';
import { Id, IdParams, IntText } from '../../lib/schema.js';
import { parseTime } from '../../lib/time.js';
import { clampInt } from '../../lib/validate.js';
import { toNotification, type NotificationRow } from '../../services/notifications.js';

// `before` is a time, read in code.
const ListQuery = Type.Object({ limit: Type.Optional(IntText), before: Type.Optional(Type.String()) });
const ByConversationBody = Type.Object({ conversationId: Id });

/** The notification bell: newest first, paged by time, marked read one by one, all at once or per conversation. */
const notifications: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member, schema: { querystring: ListQuery } }, async (req): Promise<NotificationList> => {
    const who = req.member;
    const q = req.query;
    const limit = clampInt(q.limit, 1, 100, 30);
    const before = q.before === undefined ? Number.MAX_SAFE_INTEGER : (parseTime(q.before) ?? invalid('before'));
    const rows = app.db
      .prepare('SELECT * FROM notifications WHERE member_id = ? AND created_at < ? ORDER BY created_at DESC, id DESC LIMIT ?')
      .all(who.member.id, before, limit + 1) as NotificationRow[];
    const hasMore = rows.length > limit;
    const page = rows.slice(0, limit).map(toNotification);
    return { notifications: page, hasMore, nextBefore: hasMore ? page[page.length - 1]!.createdAt : null };
  });

  app.post('/:id/read', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const nid = req.params.id;
    const r = app.db.prepare('UPDATE notifications SET read_at = ? WHERE id = ? AND member_id = ? AND read_at IS NULL').run(app.clock(), nid, who.member.id);
    if (r.changes) app.hub.publish({ type: 'notification.read', notificationId: nid }, { memberIds: [who.member.id] });
    return reply.status(204).send();
  });

  app.post('/read-all', { config: member }, async (req, reply) => {
    const who = req.member;
    app.db.prepare('UPDATE notifications SET read_at = ? WHERE member_id = ? AND read_at IS NULL').run(app.clock(), who.member.id);
    app.hub.publish({ type: 'notification.read', notificationId: null }, { memberIds: [who.member.id] });
    return reply.status(204).send();
  });

  app.post('/read-by-conversation', { config: member, schema: { body: ByConversationBody } }, async (req, reply) => {
    const who = req.member;
    const conversationId = req.body.conversationId;
    const ids = app.db
      .prepare('SELECT id FROM notifications WHERE member_id = ? AND conversation_id = ? AND read_at IS NULL')
      .pluck()
      .all(who.member.id, conversationId) as string[];
    const now = app.clock();
    const mark = app.db.prepare('UPDATE notifications SET read_at = ? WHERE id = ?');
    app.db.transaction(() => ids.forEach((n) => mark.run(now, n)))();
    for (const n of ids) app.hub.publish({ type: 'notification.read', notificationId: n }, { memberIds: [who.member.id] });
    return reply.status(204).send();
  });
};

export default notifications;
