import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { Notification, NotificationList } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { conversationsKey } from '../conversations';
import { markAllNotificationsRead, markConversationNotificationsRead, markNotificationRead } from './api/notifications-api';
import { notificationsQueryOptions } from './api/notifications-query';
import { addNotification, applyNotificationRead, markRead } from './notification-list';

const notificationsKey = notificationsQueryOptions().queryKey;

const nowText = () => new Date().toISOString();

/** The latest notifications, patched live from the realtime feed while mounted. */
export function useNotifications() {
  const qc = useQueryClient();
  useEffect(
    () =>
      bus.on((event: BusEvent) => {
        if (event.type === 'notification.new' && event.notification && typeof event.notification === 'object') {
          qc.setQueryData<NotificationList>(notificationsKey, (list) => addNotification(list, event.notification as Notification));
        } else if (event.type === 'notification.read') {
          const id = typeof event.notificationId === 'string' ? event.notificationId : null;
          qc.setQueryData<NotificationList>(notificationsKey, (list) => applyNotificationRead(list, id, nowText()));
        }
      }),
    [qc],
  );
  return useQuery(notificationsQueryOptions());
}

/** Marks notifications read by id at once, one request each (failures ignored), then refetches. */
export function useMarkNotificationsRead() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: async (ids: readonly string[]) => {
      await qc.cancelQueries({ queryKey: notificationsKey });
      const wanted = new Set(ids);
      qc.setQueryData<NotificationList>(notificationsKey, (list) => markRead(list, (n) => wanted.has(n.id), nowText()));
      await Promise.all(ids.map((id) => markNotificationRead(id).catch(() => undefined)));
    },
    onSettled: () => qc.invalidateQueries({ queryKey: notificationsKey }),
  });
}

/** Marks everything read on the server, then refetches the list and the conversation list. */
export function useMarkAllNotificationsRead() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: markAllNotificationsRead,
    onSuccess: () =>
      Promise.all([qc.invalidateQueries({ queryKey: notificationsKey }), qc.invalidateQueries({ queryKey: conversationsKey })]),
  });
}

/** Marks a conversation's notifications read at once; refetches after the server agreed. */
export function useReadNotificationsByConversation() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: async (conversationId: string) => {
      await qc.cancelQueries({ queryKey: notificationsKey });
      qc.setQueryData<NotificationList>(notificationsKey, (list) =>
        markRead(list, (n) => n.conversationId === conversationId, nowText()),
      );
      await markConversationNotificationsRead(conversationId);
    },
    onSuccess: () => qc.invalidateQueries({ queryKey: notificationsKey }),
  });
}
