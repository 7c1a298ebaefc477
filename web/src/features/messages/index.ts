// Public entry of the messages feature: what other features may use of it.
export { MessageList, type ListJump, type MessageListProps } from './message-list';
export { MessageListPlaceholder } from './message-list-placeholder';
export { replyChipText } from './rows';
