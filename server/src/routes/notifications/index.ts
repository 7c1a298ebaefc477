import type { FastifyPluginAsync } from 'fastify';
import type { NotificationList } from '@tidewren/protocol/src/api.js';
import { invalid } from '../../lib/errors.js';
import { parseTime } from '../../lib/time.js';
import { bodyOf, id, intParam } from '../../lib/validate.js';
import { toNotification, type NotificationRow } from '../../services/notifications.js';
import { member, noContent, params, query } from '../helpers.js';

/** The notification bell: newest first, paged by time, marked read one by one, all at once or per conversation. */
const notifications: FastifyPluginAsync = async (app) => {
  app.get('/notifications', async (req, reply): Promise<NotificationList> => {
    const who = member(app, req, reply);
    const q = query(req);
    const limit = intParam(q.limit, 'limit', 1, 100, 30);
    const before = q.before === undefined ? Number.MAX_SAFE_INTEGER : (parseTime(q.before) ?? invalid('before'));
    const rows = app.db
      .prepare('SELECT * FROM notifications WHERE member_id = ? AND created_at < ? ORDER BY created_at DESC, id DESC LIMIT ?')
      .all(who.member.id, before, limit + 1) as NotificationRow[];
    const hasMore = rows.length > limit;
    const page = rows.slice(0, limit).map(toNotification);
    return { notifications: page, hasMore, nextBefore: hasMore ? page[page.length - 1]!.createdAt : null };
  });

  app.post('/notifications/:id/read', async (req, reply) => {
    const who = member(app, req, reply);
    const nid = id(params(req).id, 'id');
    const r = app.db.prepare('UPDATE notifications SET read_at = ? WHERE id = ? AND member_id = ? AND read_at IS NULL').run(app.clock(), nid, who.member.id);
    if (r.changes) app.hub.publish({ type: 'notification.read', notificationId: nid }, { memberIds: [who.member.id] });
    return noContent(reply);
  });

  app.post('/notifications/read-all', async (req, reply) => {
    const who = member(app, req, reply);
    app.db.prepare('UPDATE notifications SET read_at = ? WHERE member_id = ? AND read_at IS NULL').run(app.clock(), who.member.id);
    app.hub.publish({ type: 'notification.read', notificationId: null }, { memberIds: [who.member.id] });
    return noContent(reply);
  });

  app.post('/notifications/read-by-conversation', async (req, reply) => {
    const who = member(app, req, reply);
    const conversationId = id(bodyOf(req.body).conversationId, 'conversationId');
    const ids = app.db
      .prepare('SELECT id FROM notifications WHERE member_id = ? AND conversation_id = ? AND read_at IS NULL')
      .pluck()
      .all(who.member.id, conversationId) as string[];
    const now = app.clock();
    const mark = app.db.prepare('UPDATE notifications SET read_at = ? WHERE id = ?');
    app.db.transaction(() => ids.forEach((n) => mark.run(now, n)))();
    for (const n of ids) app.hub.publish({ type: 'notification.read', notificationId: n }, { memberIds: [who.member.id] });
    return noContent(reply);
  });
};

export default notifications;
