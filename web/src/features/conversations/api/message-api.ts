// The server calls behind the conversation caches.
import type {
  AroundWindow,
  Attachment,
  ConversationDetail,
  ConversationList,
  MessagePage,
  PinList,
  SentMessage,
  UnreadFromAnswer,
} from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';
import type { MessageCursor } from '../message-pages';

export const PAGE_LIMIT = 50;

const enc = encodeURIComponent;

/** The query of one page, in the server's order: parent (threads), limit, then the cursor. */
export function messagePageQuery(parentId: string | null | undefined, cursor: MessageCursor | null | undefined): string {
  const parts: string[] = [];
  if (parentId) parts.push('parent_id=' + enc(parentId));
  parts.push('limit=' + PAGE_LIMIT);
  if (typeof cursor === 'number') parts.push('beforeSeq=' + cursor);
  else if (typeof cursor === 'string' && cursor !== '') parts.push('before=' + enc(cursor));
  return parts.join('&');
}

export function fetchMessagePage(
  conversationId: string,
  parentId: string | null | undefined,
  cursor: MessageCursor | null | undefined,
  signal?: AbortSignal,
): Promise<MessagePage> {
  return api.get<MessagePage>(`/conversations/${enc(conversationId)}/messages?${messagePageQuery(parentId, cursor)}`, {
    signal,
  });
}

export function fetchAroundMessage(conversationId: string, messageId: string, before: number, after: number): Promise<AroundWindow> {
  const query = `messageId=${enc(messageId)}&before=${before}&after=${after}`;
  return api.get<AroundWindow>(`/conversations/${enc(conversationId)}/messages/around?${query}`);
}

export function fetchConversations(signal?: AbortSignal): Promise<ConversationList> {
  return api.get<ConversationList>('/conversations', { signal });
}

export function fetchConversation(id: string, signal?: AbortSignal): Promise<ConversationDetail> {
  return api.get<ConversationDetail>(`/conversations/${enc(id)}`, { signal });
}

export function fetchPins(conversationId: string, signal?: AbortSignal): Promise<PinList> {
  return api.get<PinList>(`/conversations/${enc(conversationId)}/pins`, { signal });
}

export function postPin(messageId: string): Promise<unknown> {
  return api.post(`/messages/${enc(messageId)}/pin`, {});
}

export function postUnreadFrom(messageId: string): Promise<UnreadFromAnswer> {
  return api.post<UnreadFromAnswer>(`/messages/${enc(messageId)}/unread-from`, {});
}

export function postRead(conversationId: string): Promise<unknown> {
  return api.post(`/conversations/${enc(conversationId)}/read`);
}

export interface SendInput {
  bodyMd: string;
  attachments: Attachment[];
  clientMessageId: string;
}

export function postMessage(conversationId: string, parentId: string | null, input: SendInput): Promise<SentMessage> {
  return api.post<SentMessage>(`/conversations/${enc(conversationId)}/messages`, {
    bodyMd: input.bodyMd,
    parentId,
    attachments: input.attachments,
    clientMessageId: input.clientMessageId,
  });
}
