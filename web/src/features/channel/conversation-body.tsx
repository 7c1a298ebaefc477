// The body both conversation screens draw under their own heading: the log, what the agents are doing, who is
// typing, the composer, the thread pane and the report dialog, with the address jump that links them.
import { useCallback, useState, type ComponentProps, type ReactNode } from 'react';
import type { Conversation, Message } from '../../../../protocol/src/api';
import { Composer } from '../composer';
import { Attachments } from '../files';
import { ReportDialog, type ReportTarget } from '../members';
import { AgentActivity, ThreadPane } from '../thread';
import { ConversationLog } from './conversation-log';
import { TypingLine } from './typing-line';
import { useAddressJump } from './use-address-jump';
import { useConversationScreen } from './use-conversation-screen';

const renderAttachments = (m: Message) => <Attachments files={m.attachmentsJson} />;

export interface ConversationBodyProps {
  conversationId: string;
  /** The screen's accessible name (the channel's or the other member's). */
  label: string;
  /** The screen's heading, drawn above everything else. */
  head: ReactNode;
  /** What comes between the heading and the log (a channel's getting-started card). */
  intro?: ReactNode;
  /** The conversation's read time as the screen knows it, where the "New messages" divider goes. */
  readSource: Pick<Conversation, 'lastReadAt'> | undefined;
  meMemberId: string | null | undefined;
  spectator: boolean;
  /** Whether moderators are offered their actions on messages (channels do, direct conversations do not). */
  moderated?: boolean;
  placeholder: string;
  prefill: ComponentProps<typeof Composer>['prefill'];
  /** Drawn instead of the composer where nothing may be written (an archived channel). */
  readOnlyNotice?: ReactNode;
  /** The screen's own dialogs. */
  children?: ReactNode;
}

export function ConversationBody({
  conversationId,
  label,
  head,
  intro,
  readSource,
  meMemberId,
  spectator,
  moderated = false,
  placeholder,
  prefill,
  readOnlyNotice,
  children,
}: ConversationBodyProps) {
  const screen = useConversationScreen(conversationId);
  const canModerate = moderated ? screen.canModerate : undefined;
  // A message given in the address ("?m=", as search results link it): jump to it, in the main list or in its thread.
  const { mainJump, threadJump, highlight, openThread, closeThread, root } = useAddressJump(conversationId);
  const [report, setReport] = useState<ReportTarget | null>(null);
  const onReport = useCallback((m: Message, label: string) => setReport({ kind: 'message', id: m.id, label }), []);

  return (
    <div className="conv-screen">
      <section className="conv-main" aria-label={label}>
        {head}
        {intro}
        <ConversationLog
          key={conversationId}
          conversationId={conversationId}
          conversation={readSource}
          meMemberId={meMemberId}
          onOpenThread={openThread}
          canModerate={canModerate}
          spectator={spectator}
          jumpToMessage={mainJump}
          highlightId={highlight}
          renderAttachments={renderAttachments}
          blockedIds={screen.blockedIds}
          onReport={screen.reportable ? onReport : undefined}
        />
        <AgentActivity conversationId={conversationId} />
        <TypingLine conversationId={conversationId} meMemberId={meMemberId} />
        {readOnlyNotice ?? (
          <Composer placeholder={placeholder} conversationId={conversationId} onSend={screen.onSend} onTyping={screen.onTyping} prefill={prefill} />
        )}
      </section>
      {root ? (
        <ThreadPane
          conversationId={conversationId}
          rootMessage={root}
          jumpToMessage={threadJump}
          highlightId={highlight}
          onClose={closeThread}
          canModerate={canModerate}
          blockedIds={screen.blockedIds}
          onReport={screen.reportable ? onReport : undefined}
        />
      ) : null}
      {children}
      {report ? <ReportDialog target={report} onClose={() => setReport(null)} /> : null}
    </div>
  );
}
