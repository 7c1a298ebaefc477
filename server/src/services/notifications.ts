import type { FastifyInstance } from 'fastify';
import type { Notification } from '@tidewren/protocol/src/api.js';
import { newId } from '../lib/ids.js';
import { iso, isoOrNull } from '../lib/time.js';

export interface NotificationRow {
  id: string;
  member_id: string;
  kind: string;
  title: string;
  body: string | null;
  link: string | null;
  conversation_id: string | null;
  task_id: string | null;
  read_at: number | null;
  created_at: number;
}

export function toNotification(r: NotificationRow): Notification {
  const n: Notification = { id: r.id, kind: r.kind, title: r.title, readAt: isoOrNull(r.read_at), createdAt: iso(r.created_at) };
  if (r.body != null) n.body = r.body;
  if (r.link != null) n.link = r.link;
  if (r.conversation_id != null) n.conversationId = r.conversation_id;
  if (r.task_id != null) n.taskId = r.task_id;
  return n;
}

/** Links are page paths only: a leading "/" and never "//". */
export function safeLink(link: string | null | undefined): string | null {
  if (!link || !link.startsWith('/') || link.startsWith('//') || link.includes('\\')) return null;
  return link;
}

export function notify(
  app: FastifyInstance,
  memberId: string,
  n: { kind: string; title: string; body?: string | null; link?: string | null; conversationId?: string | null; taskId?: string | null },
): Notification {
  const row: NotificationRow = {
    id: newId('n'),
    member_id: memberId,
    kind: n.kind,
    title: n.title.slice(0, 200),
    body: n.body ? n.body.slice(0, 500) : null,
    link: safeLink(n.link),
    conversation_id: n.conversationId ?? null,
    task_id: n.taskId ?? null,
    read_at: null,
    created_at: app.clock(),
  };
  app.db
    .prepare(
      `INSERT INTO notifications (id, member_id, kind, title, body, link, conversation_id, task_id, read_at, created_at)
       VALUES (@id, @member_id, @kind, @title, @body, @link, @conversation_id, @task_id, @read_at, @created_at)`,
    )
    .run(row);
  const notification = toNotification(row);
  app.hub.publish({ type: 'notification.new', notification }, { memberIds: [memberId] });
  return notification;
}
