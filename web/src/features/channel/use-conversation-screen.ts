// What the channel and direct views share: the list with its read position,
// marking read, authors missing from the directory, typing and sending. The
// list's part is its own hook, used by the log component alone, so a new
// message draws the log again and not the screen around it.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Attachment, Conversation } from '../../../../protocol/src/api';
import { membersKey } from '../../shared/member-directory/members-query';
import { moveReadPosition, nextReadPosition, NO_READ_POSITION, type ReadPosition } from '../conversations';
import { useMarkRead, useSendMessage } from '../conversations';
import { useMembersSettled } from '../../shared/member-directory/members-query';
import { useMessages } from '../conversations';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { useBlockedMemberIds, useBlocksAvailable, useCanModerate } from '../members';
import { useReadNotificationsByConversation } from '../notifications';
import { sendTyping } from './api/channel-api';
import { missingAuthors } from './conversation-parts';

/** The screen's part: typing, sending, moderation and blocks; none of it changes with the messages. */
export function useConversationScreen(conversationId: string | null) {
  const send = useSendMessage(conversationId);
  const readNotifications = useReadNotificationsByConversation();

  const readMutate = readNotifications.mutate;
  useEffect(() => {
    if (conversationId) readMutate(conversationId);
  }, [conversationId, readMutate]);

  const onTyping = useCallback(() => {
    if (conversationId) sendTyping(conversationId);
  }, [conversationId]);

  const sendMutate = send.mutateAsync;
  const onSend = useCallback(
    (bodyMd: string, attachments: Attachment[], clientMessageId: string) => sendMutate({ bodyMd, attachments, clientMessageId }),
    [sendMutate],
  );

  const blockedIds = useBlockedMemberIds();
  const reportable = useBlocksAvailable();
  const canModerate = useCanModerate();

  return { onTyping, onSend, blockedIds, reportable, canModerate };
}

/** The list's part: the messages, the read position, marking read and fetching authors the directory lacks. */
export function useConversationLog(conversationId: string | null, conversation: Pick<Conversation, 'lastReadAt'> | undefined) {
  const queryClient = useQueryClient();
  const list = useMessages(conversationId);
  const directory = useMemberDirectory();
  const authorsKnown = useMembersSettled();
  const [position, setPosition] = useState<ReadPosition>(NO_READ_POSITION);
  const requested = useRef(new Set<string>());

  // Marked read once the first page is in, and again as messages arrive.
  const loaded = list.data !== undefined;
  useMarkRead(loaded ? conversationId : null, list.messages.length);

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

  return { list, authorsKnown, readUpToId, onReadUpToChange };
}
