import { X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { useMe } from '../../shared/session/session-queries';
import { useMessages } from '../conversations';
import { useSendMessage } from '../conversations';
import { Composer } from '../composer';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { MessageList, replyChipText } from '../messages';
import { paneStore, usePaneStore } from '../../shared/panes/pane-store';
import { Attachments } from '../files';
import { useResizeDrag } from '../../shared/ui/use-resize-drag';
import { useFocusReturn } from '../../shared/ui/focus-return';

const renderAttachments = (m: Message) => <Attachments files={m.attachmentsJson} />;

export interface ThreadJump {
  id: string;
  request: number;
  rootId: string;
}

export interface ThreadPaneProps {
  conversationId: string;
  rootMessage: Message;
  jumpToMessage?: ThreadJump | null;
  highlightId?: string | null;
  onClose: () => void;
  canModerate?: boolean;
  blockedIds?: ReadonlySet<string>;
  onReport?: (message: Message, label: string) => void;
}

/** The resizable right-hand pane of one thread: its root, the replies and a reply box. */
export function ThreadPane({ conversationId, rootMessage, jumpToMessage, highlightId, onClose, canModerate, blockedIds, onReport }: ThreadPaneProps) {
  const tx = useTx();
  const lang = useLanguage();
  const me = useMe().data;
  const rootId = rootMessage.id;
  const jump = jumpToMessage && jumpToMessage.rootId === rootId ? jumpToMessage : null;
  const replies = useMessages(conversationId, rootId, jump ? { skipRefreshRequest: jump.request } : {});
  const send = useSendMessage(conversationId, rootId);
  const width = usePaneStore((s) => s.threadWidth);
  const onEdge = useResizeDrag(width, (px) => paneStore.getState().setThreadWidth(px));
  const list = replies.messages.filter((m) => m.id !== rootId);
  const count = list.length;
  const pane = useRef<HTMLElement>(null);
  useFocusReturn();
  // Opened from a message, the pane takes the focus into its reply box; opened by an address (a search result,
  // a link) the focus stays where that came from.
  const openedByJump = jump !== null;
  useEffect(() => {
    if (!openedByJump) pane.current?.querySelector<HTMLTextAreaElement>('textarea')?.focus();
    // Once for each thread shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rootId]);

  return (
    <aside ref={pane} className="thread-pane" style={{ width }} aria-label={tx('Thread')}>
      <div role="separator" aria-orientation="vertical" className="pane-edge" title={tx('Drag to resize')} onMouseDown={onEdge} />
      <header className="thread-head">
        <strong>{tx('Thread')}</strong>
        <span className="tw-muted">{replyChipText(count, tx, lang)}</span>
        <button type="button" className="tb-btn" aria-label={tx('Close thread')} title={tx('Close thread')} onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <MessageList
        messages={[rootMessage, ...list]}
        meMemberId={me?.memberId}
        inThread
        loaded={replies.data !== undefined}
        canModerate={canModerate}
        spectator={me?.spectator === true}
        jumpToMessage={jump ? { id: jump.id, request: jump.request } : null}
        highlightId={highlightId}
        blockedIds={blockedIds}
        onReport={onReport}
        renderAttachments={renderAttachments}
      />
      <Composer
        placeholder={tx('Reply in thread…')}
        conversationId={conversationId}
        draftScope={'thread:' + rootId}
        hideHint
        onSend={(bodyMd, attachments, clientMessageId) => send.mutateAsync({ bodyMd, attachments, clientMessageId })}
      />
    </aside>
  );
}
