// The open conversation's message list with what it reads for itself (the messages, the read position,
// marking read): the one part of the screen that draws again with each new message.
import { memo } from 'react';
import type { Conversation } from '../../../../protocol/src/api';
import { MessageList, MessageListPlaceholder, type MessageListProps } from '../messages';
import { useConversationLog } from './use-conversation-screen';

type FromLog = 'messages' | 'onLoadOlder' | 'hasOlder' | 'isLoadingOlder' | 'readUpToId' | 'onReadUpToChange';

export interface ConversationLogProps extends Omit<MessageListProps, FromLog> {
  conversationId: string;
  /** The conversation's read time as the screen knows it, where the "New messages" divider goes. */
  conversation: Pick<Conversation, 'lastReadAt'> | undefined;
}

export const ConversationLog = memo(function ConversationLog({ conversationId, conversation, ...shown }: ConversationLogProps) {
  const { list, authorsKnown, readUpToId, onReadUpToChange } = useConversationLog(conversationId, conversation);
  // Until the conversation's first page is in, its stand-in rows: never a blank pane, nor another
  // conversation's messages under its heading. The same until the team's members are in (after a change
  // of team, its cached messages come before them), so no author is drawn by a bare member id.
  if (list.isPending || !authorsKnown) return <MessageListPlaceholder />;
  return (
    <MessageList
      {...shown}
      messages={list.messages}
      onLoadOlder={list.loadOlder}
      hasOlder={list.hasOlder}
      isLoadingOlder={list.isLoadingOlder}
      readUpToId={readUpToId}
      onReadUpToChange={onReadUpToChange}
      rowHeightsScope={conversationId}
    />
  );
});
