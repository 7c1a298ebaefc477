// What the channel and direct views share: the list with its read position,
// marking read, authors missing from the directory, typing and sending.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Conversation } from '../../../../protocol/src/api';
import { api } from '../../shared/api/api-client';
import { membersKey } from '../conversations';
import { moveReadPosition, nextReadPosition, NO_READ_POSITION, type ReadPosition } from '../conversations';
import { useMarkRead, useSendMessage } from '../conversations';
import { useMessages } from '../conversations';
import { useMemberDirectory } from '../conversations';
import { useBlockedMemberIds, useBlocksAvailable, useCanModerate } from '../members';
import { useReadNotificationsByConversation } from '../notifications';
import { missingAuthors } from './conversation-parts';

export function useConversationScreen(conversationId: string | null, conversation: Conversation | undefined) {
  const queryClient = useQueryClient();
  const list = useMessages(conversationId);
  const send = useSendMessage(conversationId);
  const directory = useMemberDirectory();
  const readNotifications = useReadNotificationsByConversation();
  const [position, setPosition] = useState<ReadPosition>(NO_READ_POSITION);
  const requested = useRef(new Set<string>());

  // Marked read once the first page is in, and again as messages arrive.
  const loaded = list.data !== undefined;
  useMarkRead(loaded ? conversationId : null, list.messages.length);

  const readMutate = readNotifications.mutate;
  useEffect(() => {
    if (conversationId) readMutate(conversationId);
  }, [conversationId, readMutate]);

  useEffect(() => {
    if (directory.size === 0) return;
    const missing = missingAuthors(list.messages, directory, requested.current);
    if (missing.length === 0) return;
    for (const id of missing) requested.current.add(id);
    void queryClient.invalidateQueries({ queryKey: membersKey });
  }, [list.messages, directory, queryClient]);

  useEffect(() => {
    setPosition((p) => nextReadPosition(p, conversationId, conversation, loaded ? list.messages : undefined));
  }, [conversationId, conversation, loaded, list.messages]);
  const readUpToId = position.conversationId === conversationId ? position.readUpToId : null;
  const onReadUpToChange = useCallback((id: string | null) => setPosition((p) => moveReadPosition(p, id)), []);

  const onTyping = useCallback(() => {
    if (conversationId) api.post(`/conversations/${encodeURIComponent(conversationId)}/typing`).catch(() => undefined);
  }, [conversationId]);

  const sendMutate = send.mutateAsync;
  const onSend = useCallback(
    (bodyMd: string, attachments: import('../../../../protocol/src/api').Attachment[], clientMessageId: string) =>
      sendMutate({ bodyMd, attachments, clientMessageId }),
    [sendMutate],
  );

  const blockedIds = useBlockedMemberIds();
  const reportable = useBlocksAvailable();
  const canModerate = useCanModerate();

  return { list, readUpToId, onReadUpToChange, onTyping, onSend, blockedIds, reportable, canModerate };
}
