// Public entry of the conversations feature: what other features may use of it.
export { clearMarkedUnreadForTesting, markUnread, useMarkedUnread } from './marked-unread';
export { isOptimistic, pagesOfList } from './message-pages';
export { conversationQueryOptions, conversationsQueryOptions } from './api/conversation-queries';
export { conversationKey, conversationsKey, isMessagesKey } from './api/query-keys';
export { NO_READ_POSITION, moveReadPosition, nextReadPosition, type ReadPosition } from './read-position';
export { useConversation, useConversationEntry, useConversationHeading, type ConversationHeading, useConversationListLoaded, useConversationListAnswer, useConversations, useConversationsSelect, useConversationWhere, useJumpToMessage, useMarkRead, useMarkUnreadFrom, usePinMessage, usePins, useSendMessage } from './use-conversations';
export { homeChannelOf } from './home-channel';
export { useMessages, useMessagesAnswer } from './use-messages';
export { prefetchConversationAt } from './prefetch-conversation';
