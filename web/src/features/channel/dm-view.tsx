import { useQueryClient } from '@tanstack/react-query';
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { errorMessage } from '../../shared/api/error-message';
import { useMe } from '../../shared/session/session-queries';
import { conversationsKey } from '../conversations';
import { useConversationHeading, useConversationListAnswer } from '../conversations';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { paneStore } from '../../shared/panes/pane-store';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import type { LanguageCode } from '../../shared/i18n/languages';
import { errorText } from '../../shared/i18n/translate';
import { usePresenceStore } from '../members';
import { StatusLine } from '../../shared/status/status-views';
import { Avatar } from '../../shared/ui/avatar';
import { openDirectConversation, setConversationMuted } from './api/channel-api';
import { findDm } from './conversation-parts';
import type { ConversationList } from '../../../../protocol/src/api';
import { LearnButton } from '../../shared/learn/learn-button';
import { readLearnState } from '../../shared/learn/learn-state';
import { ConversationBody } from './conversation-body';

/** Lesson requests already put into a composer in this page's life: each goes in once, even if its history entry comes back. */
const handedLessons = new Set<string>();

// Memoised: its parent redraws when the conversation's list entry changes, which this reads itself.
const DmConversation = memo(function DmConversation({ conversationId, memberId }: { conversationId: string; memberId: string }) {
  const tx = useTx();
  const me = useMe().data;
  const meId = me?.memberId;
  const spectator = me?.spectator === true;
  // Without the unread counters, which every message of this conversation raises: only the log draws again.
  const conversation = useConversationHeading(conversationId);
  const entry = useMemberDirectory().get(memberId);
  const presence = usePresenceStore((s) => s.presence.get(memberId));
  const queryClient = useQueryClient();
  const name = entry?.name ?? 'unknown';
  const agent = entry?.kind === 'agent';
  const muteLabel = tx(conversation?.muted ? 'Unmute conversation' : 'Mute conversation');

  // A lesson's "Try with my bot" arrives as navigation state: its text goes into the box once, then the state is dropped.
  const location = useLocation();
  const navigate = useNavigate();
  const [prefill, setPrefill] = useState<{ text: string; nonce: string; append: true; memberId: string } | null>(null);
  const userId = me?.user?.id;
  const workspaceId = me?.workspaceId;
  const hasConversation = conversation !== undefined;
  useEffect(() => {
    if (spectator || !hasConversation) return;
    const learn = readLearnState(location.state, userId, workspaceId, memberId);
    if (!learn) return;
    if (!handedLessons.has(learn.id)) {
      handedLessons.add(learn.id);
      setPrefill({ text: learn.text, nonce: learn.id, append: true, memberId });
    }
    navigate({ pathname: location.pathname, search: location.search }, { replace: true, state: null });
  }, [spectator, hasConversation, location.state, location.pathname, location.search, userId, workspaceId, memberId, navigate]);

  const mute = async () => {
    try {
      await setConversationMuted(conversationId, !conversation?.muted);
      await queryClient.invalidateQueries({ queryKey: conversationsKey });
    } catch (err) {
      window.alert(tx('Mute failed: {message}', { message: errorMessage(err) }));
    }
  };

  return (
    <ConversationBody
      conversationId={conversationId}
      label={name}
      head={
        <header className="conv-head">
          {/* The conversation's heading is the name; the name is also the way to the profile. */}
          <h1 className="dm-head-heading">
            <button type="button" className="dm-head" title={tx("View {name}'s profile", { name })} onClick={() => paneStore.getState().openDetails(memberId)}>
              <Avatar name={name} agent={agent} status={presence ?? (agent ? 'idle' : 'offline')} photoUrl={entry?.kind === 'user' ? entry.avatarUrl : null} />
              <span className="conv-title">{name}</span>
              {entry ? <span className="tw-muted" dir="ltr">@{entry.handle}</span> : null}
              {entry?.kind === 'user' ? <StatusLine status={entry} className="status-line" /> : null}
            </button>
          </h1>
          <span className="conv-head-end">
            <LearnButton page="chat" />
            <button type="button" className="tb-btn" title={muteLabel} disabled={!conversation} onClick={() => void mute()}>
              {muteLabel}
            </button>
          </span>
        </header>
      }
      readSource={conversation}
      meMemberId={meId}
      spectator={spectator}
      placeholder={tx('Message {name}', { name })}
      prefill={prefill}
    />
  );
});

/** Why a direct conversation could not be opened: a bot kept to its owner says so, anything else as any failure. */
function openFailureText(err: unknown, lang: LanguageCode): string {
  return err instanceof Error && err.message === 'bot_dm_owner_only' ? errorText('bot_dm_owner_only', lang) : errorMessage(err);
}

/** "/d/:memberId": the direct conversation with a member, created when there is none yet. */
export function DmView() {
  const { memberId = '' } = useParams();
  const tx = useTx();
  const lang = useLanguage();
  const queryClient = useQueryClient();
  const me = useMe().data;
  const meId = me?.memberId ?? '';
  const spectator = me?.spectator === true;
  // Only the id of the direct conversation with this member: other conversations' messages leave the screen
  // alone, and so do its own entry's counters, new with each of its messages.
  const foundId =
    useConversationListAnswer(useCallback((list: ConversationList) => (meId ? (findDm(list.conversations, meId, memberId)?.id ?? null) : null), [meId, memberId]))
      .data ?? null;
  const [created, setCreated] = useState<{ memberId: string; id: string } | null>(null);
  const [failure, setFailure] = useState<{ memberId: string; message: string } | null>(null);
  const [retry, setRetry] = useState(0);
  const creating = useRef<string | null>(null);
  const shown = useRef(memberId);
  shown.current = memberId;

  const conversationId = foundId ?? (created?.memberId === memberId ? created.id : null);

  useEffect(() => {
    if (!meId || !memberId || foundId || spectator) return;
    if (created?.memberId === memberId || creating.current === memberId) return;
    if (failure?.memberId === memberId) return;
    creating.current = memberId;
    const target = memberId;
    openDirectConversation(target)
      .then(async (answer) => {
        if (shown.current !== target) return;
        await queryClient.invalidateQueries({ queryKey: conversationsKey });
        setCreated({ memberId: target, id: answer.id });
      })
      .catch((err: unknown) => {
        if (shown.current === target) setFailure({ memberId: target, message: openFailureText(err, lang) });
      })
      .finally(() => {
        if (creating.current === target) creating.current = null;
      });
  }, [meId, memberId, foundId, spectator, created, failure, retry, queryClient, lang]);

  if (conversationId) return <DmConversation key={conversationId} conversationId={conversationId} memberId={memberId} />;
  if (spectator) return <div className="conv-empty">{tx("Direct messages are private — this public view can't open them.")}</div>;
  if (failure?.memberId === memberId) {
    return (
      <div className="conv-empty" role="alert">
        <p>{tx('Could not open this conversation.')}</p>
        <p>{failure.message}</p>
        <button
          type="button"
          onClick={() => {
            setFailure(null);
            setRetry((n) => n + 1);
          }}
        >
          {tx('Try again')}
        </button>
      </div>
    );
  }
  return (
    <div className="conv-empty" role="status">
      {tx('Opening conversation…')}
    </div>
  );
}
