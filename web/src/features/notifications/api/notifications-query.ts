// The query options of the notification list; its key is written here only.
import { queryOptions } from '@tanstack/react-query';
import type { NotificationList } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';
import { NOTIFICATIONS_LIMIT, NOTIFICATIONS_STALE_MS } from '../notification-list';

export const notificationsQueryOptions = () =>
  queryOptions({
    queryKey: ['notifications'] as const,
    queryFn: ({ signal }) => api.get<NotificationList>(`/notifications?limit=${NOTIFICATIONS_LIMIT}`, { signal }),
    staleTime: NOTIFICATIONS_STALE_MS,
  });
