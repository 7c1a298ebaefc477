// The calls of the conversation screens: opening a direct conversation, typing, mute, archive, delete, name
// and topic, and the members of a channel. Each screen refreshes the caches it shows after a call, with the keys of the conversations feature.
import type { CreatedId } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

const enc = encodeURIComponent;

/** Tells the others that the user is typing; nobody waits for it and a failure is of no interest. */
export function sendTyping(conversationId: string): void {
  api.post(`/conversations/${enc(conversationId)}/typing`).catch(() => undefined);
}

export function setConversationMuted(conversationId: string, muted: boolean): Promise<unknown> {
  return api.post(`/conversations/${enc(conversationId)}/mute`, { muted });
}

export function archiveConversation(conversationId: string): Promise<unknown> {
  return api.post(`/conversations/${enc(conversationId)}/archive`);
}

export function unarchiveConversation(conversationId: string): Promise<unknown> {
  return api.post(`/conversations/${enc(conversationId)}/unarchive`);
}

export function deleteConversation(conversationId: string): Promise<unknown> {
  return api.del(`/conversations/${enc(conversationId)}`);
}

export function renameConversation(conversationId: string, name: string, topic: string): Promise<unknown> {
  return api.patch(`/conversations/${enc(conversationId)}`, { name, topic });
}

export function addConversationMember(conversationId: string, memberId: string): Promise<unknown> {
  return api.post(`/conversations/${enc(conversationId)}/members`, { memberIds: [memberId] });
}

export function removeConversationMember(conversationId: string, memberId: string): Promise<unknown> {
  return api.del(`/conversations/${enc(conversationId)}/members/${enc(memberId)}`);
}

/** Opens (or finds) the direct conversation with one member; answers with its id. */
export function openDirectConversation(memberId: string): Promise<CreatedId> {
  return api.post<CreatedId>('/conversations', { kind: 'dm', memberIds: [memberId] });
}
