// The notification list's read marks on the server: by id, all at once, or those of one conversation.
import { api } from '../../../shared/api/api-client';

export function markNotificationRead(id: string): Promise<unknown> {
  return api.post(`/notifications/${encodeURIComponent(id)}/read`);
}

export function markAllNotificationsRead(): Promise<unknown> {
  return api.post('/notifications/read-all');
}

export function markConversationNotificationsRead(conversationId: string): Promise<unknown> {
  return api.post('/notifications/read-by-conversation', { conversationId });
}
