// The in-app notification list as the page keeps it: live patches, grouping
// for the drawer and the badge, and the texts of its entries.
import type { Notification, NotificationList } from '../../../../protocol/src/api';
import type { LanguageCode } from '../../shared/i18n/languages';
import { numberFormat } from '../../shared/format/intl-format';

export const NOTIFICATIONS_LIMIT = 30;
export const NOTIFICATIONS_STALE_MS = 15_000;

export interface NotificationGroup {
  key: string;
  latest: Notification;
  items: Notification[];
  total: number;
  unread: number;
}

/** "notification.new": first in the list unless already listed; a list of one when none is cached. */
export function addNotification(list: NotificationList | undefined, notification: Notification): NotificationList {
  if (!list) return { notifications: [notification], hasMore: false, nextBefore: null };
  if (list.notifications.some((n) => n.id === notification.id)) return list;
  return { ...list, notifications: [notification, ...list.notifications] };
}

/** Marks unread notifications read at `at`: those the test picks. */
export function markRead(list: NotificationList | undefined, pick: (n: Notification) => boolean, at: string): NotificationList | undefined {
  if (!list) return list;
  let changed = false;
  const notifications = list.notifications.map((n) => {
    if (n.readAt || !pick(n)) return n;
    changed = true;
    return { ...n, readAt: at };
  });
  return changed ? { ...list, notifications } : list;
}

/** "notification.read": the notification with that id, or every one when the id is null. */
export function applyNotificationRead(list: NotificationList | undefined, id: string | null, at: string): NotificationList | undefined {
  return markRead(list, (n) => id === null || n.id === id, at);
}

export function groupKey(n: Notification): string {
  if (n.conversationId) return 'c:' + n.conversationId;
  if (n.taskId) return 't:' + n.taskId;
  return 'n:' + n.id;
}

/** Groups in list order by conversation, task or own id; newest latest first. */
export function groupNotifications(list: readonly Notification[]): NotificationGroup[] {
  const groups = new Map<string, NotificationGroup>();
  for (const n of list) {
    const key = groupKey(n);
    const group = groups.get(key);
    if (!group) {
      groups.set(key, { key, latest: n, items: [n], total: 1, unread: n.readAt ? 0 : 1 });
    } else {
      group.items.push(n);
      group.total++;
      if (!n.readAt) group.unread++;
    }
  }
  const time = (g: NotificationGroup) => {
    const ms = Date.parse(g.latest.createdAt);
    return Number.isFinite(ms) ? ms : 0;
  };
  return [...groups.values()].sort((a, b) => time(b) - time(a));
}

export function unreadGroupCount(groups: readonly NotificationGroup[]): number {
  return groups.filter((g) => g.unread > 0).length;
}

/** The badge text: nothing at 0, "99+" above 99. */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

/** A whole count of a unit of time in the language's shortest form ("5m", "5 Min.", "5分"). */
function shortAge(lang: LanguageCode, count: number, unit: 'minute' | 'hour' | 'day'): string {
  return numberFormat(lang, { style: 'unit', unit, unitDisplay: 'narrow' }).format(count);
}

/**
 * The age of an entry: "just now" (the language's own word for now), then
 * whole minutes, hours and days. A future time is "just now".
 */
export function notificationAge(createdAt: string, now: number, lang: LanguageCode = 'en'): string {
  const ms = Date.parse(createdAt);
  const seconds = Number.isFinite(ms) ? Math.max(0, Math.floor((now - ms) / 1000)) : 0;
  if (seconds < 60) return lang === 'en' ? 'just now' : new Intl.RelativeTimeFormat(lang, { numeric: 'auto' }).format(0, 'second');
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return shortAge(lang, minutes, 'minute');
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return shortAge(lang, hours, 'hour');
  return shortAge(lang, Math.floor(hours / 24), 'day');
}

/** Only in-app paths are followed: "/" not followed by another "/" or a backslash. */
export function isInAppLink(link: unknown): link is string {
  return typeof link === 'string' && link.startsWith('/') && !link.startsWith('//') && !link.startsWith('/\\');
}
