import { useQueryClient } from '@tanstack/react-query';
import { Pin, Users } from 'lucide-react';
import { lazy, Suspense, useCallback, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { errorMessage } from '../../shared/api/error-message';
import { useMe } from '../../shared/session/session-queries';
import { conversationKey, conversationsKey } from '../conversations';
import { useConversation, useConversationHeading, usePins } from '../conversations';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { useFirstPaintDone } from '../../shared/ui/first-paint';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { countedPhrase } from '../../shared/i18n/plural';
import { OverflowMenu, type OverflowMenuItem } from '../../shared/ui/overflow-menu';
import { GettingStartedCard, useOnboarding } from '../onboarding';
import { archiveConversation, deleteConversation, setConversationMuted, unarchiveConversation } from './api/channel-api';
import { dmTitle } from './conversation-parts';
import { LearnButton } from '../../shared/learn/learn-button';
import { ConversationBody } from './conversation-body';

// The header's dialogs open on a click, never in the first screen: their code loads when one first opens.
const dialogs = () => import('./channel-dialogs');
const RenameDialog = lazy(() => dialogs().then((m) => ({ default: m.RenameDialog })));
const MembersDialog = lazy(() => dialogs().then((m) => ({ default: m.MembersDialog })));
const PinsDialog = lazy(() => dialogs().then((m) => ({ default: m.PinsDialog })));

/** "/c/:id": a channel (or a direct conversation opened by id). */
export function ChannelView() {
  const { id = '' } = useParams();
  const tx = useTx();
  const lang = useLanguage();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const me = useMe().data;
  const spectator = me?.spectator === true;
  const meId = me?.memberId;
  // Its own entry only, and without the unread counters: every message rewrites them (other conversations'
  // and this one's), and only the log below draws again with a message of this conversation.
  const listEntry = useConversationHeading(id);
  const detail = useConversation(id).data;
  const conversation = detail?.conversation ?? listEntry;
  const directory = useMemberDirectory();
  // The pin count in the heading comes in after the first screen.
  const pins = usePins(id, useFirstPaintDone());
  // The list entry's read time is kept current by the realtime feed; the detail's is as fetched.
  const readSource = listEntry ?? detail?.conversation;

  const [dialog, setDialog] = useState<'rename' | 'members' | 'pins' | null>(null);
  const onboarding = useOnboarding(id);
  // The greeting of the getting-started card goes into the box through a prefill; each press is a new nonce.
  const [prefill, setPrefill] = useState<{ text: string; nonce: number } | null>(null);
  const onPrefill = useCallback((text: string) => setPrefill((p) => ({ text, nonce: (p?.nonce ?? 0) + 1 })), []);

  const isDm = conversation?.kind === 'dm';
  const title = conversation ? (isDm ? dmTitle(conversation, meId, directory) : '#' + (conversation.name ?? '')) : isDm ? '…' : '#…';
  const channelName = conversation?.name ?? '';
  const channelAdmin = !!detail?.members.some((m) => m.memberId === meId && m.role === 'admin');
  const archived = !!listEntry?.archived || !!detail?.conversation.archived;
  const pinCount = pins.data?.pins.length ?? 0;
  const memberCount = detail?.members.length ?? 0;

  const invalidateList = () => queryClient.invalidateQueries({ queryKey: conversationsKey });
  const mute = async () => {
    try {
      await setConversationMuted(id, !listEntry?.muted);
      await invalidateList();
    } catch (err) {
      window.alert(tx('Mute failed: {message}', { message: errorMessage(err) }));
    }
  };
  const archive = async () => {
    const name = channelName || tx('this channel');
    if (!window.confirm(tx("Archive #{name}? It'll be hidden for everyone but history is preserved.", { name }))) return;
    try {
      await archiveConversation(id);
      await invalidateList();
      navigate('/members');
    } catch (err) {
      window.alert(tx('Archive failed: {message}', { message: errorMessage(err) }));
    }
  };
  const unarchive = async () => {
    try {
      await unarchiveConversation(id);
      await Promise.all([invalidateList(), queryClient.invalidateQueries({ queryKey: conversationKey(id) })]);
    } catch (err) {
      window.alert(tx('Unarchive failed: {message}', { message: errorMessage(err) }));
    }
  };
  const remove = async () => {
    const name = channelName;
    if (!window.confirm(tx('Permanently delete #{name}? All messages, reactions, and memberships will be removed. This cannot be undone.', { name }))) return;
    const typed = window.prompt(tx('Type the channel name (#{name}) to confirm:', { name }));
    if (typed !== name) {
      window.alert(tx("Name didn't match — not deleted."));
      return;
    }
    try {
      await deleteConversation(id);
      await invalidateList();
      navigate('/members');
    } catch (err) {
      window.alert(tx('Delete failed: {message}', { message: errorMessage(err) }));
    }
  };

  const actions: OverflowMenuItem[] = [{ label: tx(listEntry?.muted ? 'Unmute channel' : 'Mute channel'), onSelect: () => void mute() }];
  if (channelAdmin) {
    actions.push({ label: tx('Rename channel'), onSelect: () => setDialog('rename') });
    actions.push(
      archived ? { label: tx('Unarchive channel'), onSelect: () => void unarchive() } : { label: tx('Archive channel'), onSelect: () => void archive() },
    );
    actions.push({ label: tx('Delete channel…'), danger: true, onSelect: () => void remove() });
  }

  const placeholder = isDm ? tx('Message {name}', { name: title }) : tx('Message #{channel}', { channel: channelName });

  const head = (
    <header className="conv-head">
      <h1 className="conv-title">{title}</h1>
      {conversation?.topic ? <span className="conv-topic" dir="auto">{conversation.topic}</span> : null}
      <span className="conv-head-end">
        <LearnButton page="chat" />
        {pinCount > 0 ? (
          <button
            type="button"
            className="tb-btn tb-count"
            title={tx('Pinned messages')}
            aria-label={tx('Pinned messages ({count})', { count: pinCount })}
            data-count={pinCount}
            onClick={() => setDialog('pins')}
          >
            {/* The count is drawn from data-count: the name already holds it, and visible text must be part of the name. */}
            <Pin size={14} aria-hidden="true" />
          </button>
        ) : null}
        <button type="button" className="tb-btn" onClick={() => setDialog('members')}>
          <Users size={14} aria-hidden="true" /> {tx(countedPhrase(lang, memberCount, { one: '{count} member', other: '{count} members' }), { count: memberCount })}
        </button>
        {!spectator ? (
          <OverflowMenu title={tx('Channel actions')} items={actions} />
        ) : null}
      </span>
    </header>
  );

  return (
    <ConversationBody
      conversationId={id}
      label={title}
      head={head}
      intro={!isDm && !archived ? <GettingStartedCard onboarding={onboarding} onPrefill={onPrefill} /> : null}
      readSource={readSource}
      meMemberId={meId}
      spectator={spectator}
      moderated
      placeholder={placeholder}
      prefill={prefill}
      readOnlyNotice={
        archived ? <div className="archived-notice">{tx("This channel is archived — it's read-only. An admin can unarchive it from the channel menu.")}</div> : undefined
      }
    >
      <Suspense fallback={null}>
        {dialog === 'rename' && conversation ? <RenameDialog conversation={conversation} onClose={() => setDialog(null)} /> : null}
        {dialog === 'members' && detail ? <MembersDialog detail={detail} onClose={() => setDialog(null)} /> : null}
        {dialog === 'pins' ? <PinsDialog conversationId={id} onClose={() => setDialog(null)} /> : null}
      </Suspense>
    </ConversationBody>
  );
}
