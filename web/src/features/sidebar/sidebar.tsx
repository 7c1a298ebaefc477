import { useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { memo, useCallback, useEffect, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import type { Conversation, ConversationList } from '../../../../protocol/src/api';
import { useMe } from '../../shared/session/session-queries';
import { useMarkedUnread } from '../conversations';
import { conversationsKey } from '../conversations';
import { useConversationEntry, useConversationListAnswer, useConversationsSelect } from '../conversations';
import { useMembers } from '../../shared/member-directory/members-query';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { pageStorage } from '../../shared/ui/page-storage';
import { useDrawnInSteps } from '../../shared/ui/use-drawn-in-steps';
import { StatusEmoji } from '../../shared/status/status-views';
import { usePresenceStore } from '../members';
import { createChannel } from './api/create-channel';
import { endBoardVisits, latestUpdate, moveBoardSeen, newTaskCount, readBoardSeen } from '../board';
import { buildDmList, channelBadge, channelSlug, dmPresenceClass, dmWith } from './dm-list';
import { useNeedsYouTotal, useOnboardingEntry, useSidebarTasks } from './sidebar-sources';
import { SidebarRowsPlaceholder } from './sidebar-rows-placeholder';
import { SideLink, SideLinks } from './side-link';

interface NavEntry {
  label: string;
  to: string;
  badge?: number;
  mention?: boolean;
}

function Badge({ count, mention }: { count: number; mention?: boolean }) {
  return <span className={mention ? 'badge mention' : 'badge'}>{count}</span>;
}

function useBoardBadge(workspaceId: string | undefined, path: string): number {
  const tasks = useSidebarTasks();
  const [seen, setSeen] = useState<number | null>(null);
  useEffect(() => {
    setSeen(workspaceId ? readBoardSeen(pageStorage(), workspaceId, Date.now()) : null);
  }, [workspaceId]);
  const onBoard = path === '/board';
  useEffect(() => {
    if (!onBoard) endBoardVisits();
    if (!onBoard || !workspaceId) return;
    const value = Math.max(Date.now(), latestUpdate(tasks));
    moveBoardSeen(pageStorage(), workspaceId, value);
    setSeen(value);
  }, [onBoard, workspaceId, tasks]);
  if (onBoard || seen === null) return 0;
  return newTaskCount(tasks, seen);
}

function ChannelCreator({ onDone }: { onDone: () => void }) {
  const tx = useTx();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const [name, setName] = useState('');
  const submit = async () => {
    if (name === '') return;
    try {
      const created = await createChannel(channelSlug(name));
      await queryClient.invalidateQueries({ queryKey: conversationsKey });
      setName('');
      onDone();
      navigate('/c/' + created.id);
    } catch {
      // The input stays open with its text.
    }
  };
  return (
    <input
      autoFocus
      className="sidebar-new-channel"
      aria-label={tx('channel-name')}
      placeholder={tx('channel-name')}
      value={name}
      onChange={(e) => setName(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void submit();
        else if (e.key === 'Escape') onDone();
      }}
    />
  );
}

// Each row reads its own entry: every new message rewrites the conversation list, but only the entry of
// its conversation is a new object, so only that row draws again, not the sidebar.
// The open channel's row reads only what it shows: its counters rise with each message until it is marked
// read, but its badge stays hidden meanwhile.
const ChannelRow = memo(function ChannelRow({ id, active, marked }: { id: string; active: boolean; marked: boolean }) {
  const view = useConversationListAnswer(
    useCallback(
      (list: ConversationList) => {
        const c = list.conversations.find((entry) => entry.id === id);
        return c ? { name: c.name, ...channelBadge(c, active, marked) } : undefined;
      },
      [id, active, marked],
    ),
  ).data;
  if (!view) return null;
  return (
    <li>
      <SideLink to={'/c/' + id} current={active} className={['side-item', active ? 'active' : '', view.unread ? 'unread' : ''].filter(Boolean).join(' ')}>
        <span className="side-label"># {view.name}</span>
        {view.badge !== null ? <Badge count={view.badge} mention={view.mention} /> : null}
      </SideLink>
    </li>
  );
});

type DmEntry = ReturnType<typeof buildDmList>[number];
type Profile = NonNullable<DmEntry['profile']>;

interface DmRowProps {
  memberId: string;
  name: string;
  agent: boolean;
  // The status's fields one by one: the list's entries are built anew with every change of the list.
  statusEmoji: Profile['statusEmoji'] | undefined;
  statusText: Profile['statusText'] | undefined;
  statusExpiresAt: Profile['statusExpiresAt'] | undefined;
  conversationId: string | undefined;
  active: boolean;
  marked: boolean;
  presence: string | null | undefined;
}

const DmRow = memo(function DmRow(props: DmRowProps) {
  const { memberId, name, agent, conversationId, active, marked, presence } = props;
  const tx = useTx();
  const conv = useConversationEntry(conversationId);
  const unread = !!conv && (!active || marked) && (conv.unreadCount ?? 0) > 0;
  const profile = agent ? null : { statusEmoji: props.statusEmoji, statusText: props.statusText, statusExpiresAt: props.statusExpiresAt };
  return (
    <li>
      <SideLink to={'/d/' + memberId} current={active} className={['side-item', active ? 'active' : '', unread ? 'unread' : ''].filter(Boolean).join(' ')}>
        <span className={'pres ' + dmPresenceClass(agent, presence)} aria-hidden="true" />
        <span className="side-label">{name}</span>
        <StatusEmoji status={profile as DmEntry['profile']} />
        {unread ? <Badge count={conv!.unreadCount} mention /> : agent ? <span className="side-suffix">{tx('agent')}</span> : null}
      </SideLink>
    </li>
  );
});

/** What the sidebar draws from the conversation list apart from its rows' own entries. */
interface SidebarShape {
  /** The channels not archived, in the list's order. */
  channelIds: string[];
  /** The direct conversations with what their order and members are read from. */
  dms: Conversation[];
}

const NO_SHAPE: SidebarShape = { channelIds: [], dms: [] };

function shapeOf(data: unknown): SidebarShape {
  const list = (Array.isArray(data) ? data : ((data as { conversations?: Conversation[] } | undefined)?.conversations ?? [])) as Conversation[];
  const channelIds: string[] = [];
  const dms: Conversation[] = [];
  for (const c of list) {
    if (c.kind === 'channel' && !c.archived) channelIds.push(c.id);
    // Without the counters, which change with each message and which the rows read from their entries.
    else if (c.kind === 'dm') dms.push({ ...c, unreadCount: 0, unreadMentions: 0 });
  }
  return { channelIds, dms };
}

/** Direct-message rows drawn at once: more than a tall window shows. */
const DMS_FIRST = 40;
/** Direct-message rows added after each painted frame until every member's row is drawn. */
const DMS_PER_STEP = 40;

/** The left column: workspace name, navigation, channels and direct conversations. */
/** The workspace's sidebar; `edge` (its resize handle) sits at its edge inside the same landmark, outside the scrolling list. */
export function Sidebar({ edge }: { edge?: ReactNode } = {}) {
  const tx = useTx();
  const lang = useLanguage();
  const me = useMe().data ?? null;
  const spectator = me?.spectator === true;
  const meId = me?.memberId;
  // The list's shape, not the list: which channels and direct conversations there are, in their order.
  const conversationList = useConversationsSelect(shapeOf);
  // While the list is on its way, stand-in entries hold the places of the channels and conversations.
  const listLoading = conversationList.isPending;
  const shape = conversationList.data ?? NO_SHAPE;
  const conversations = shape.dms;
  const members = useMembers().data;
  const marked = useMarkedUnread();
  const presence = usePresenceStore((s) => s.presence);
  const path = useLocation().pathname;
  const [expanded, setExpanded] = useState(false);
  const [creating, setCreating] = useState(false);
  const needsYou = useNeedsYouTotal();
  const onboarding = useOnboardingEntry();
  const boardBadge = useBoardBadge(me?.workspaceId, path);

  const workspace = me?.workspaces.find((w) => w.id === me.workspaceId);
  const gettingStarted = !!onboarding && onboarding.ready && !onboarding.dismissed && !onboarding.complete;

  const nav: NavEntry[] = [];
  if (!spectator && workspace?.role === 'admin') nav.push({ label: tx('Invite by link'), to: '/members?invite=1' });
  if (gettingStarted) nav.push({ label: tx('Getting started'), to: '/welcome', badge: -1 });
  if (spectator) nav.push({ label: tx('How it works'), to: '/welcome' });
  nav.push({ label: tx('Board'), to: '/board', badge: boardBadge });
  nav.push({ label: tx('Projects & goals'), to: '/goals' });
  nav.push({ label: tx('Bots'), to: '/bots' });
  nav.push({ label: tx('Bot workspaces'), to: '/workspaces' });
  nav.push({ label: tx('Files'), to: '/files' });
  nav.push({ label: tx('Needs you'), to: '/needs-you', badge: needsYou, mention: true });
  const more: NavEntry[] = [
    { label: lang === 'ko' ? '봇 작업' : tx('Bot tasks'), to: '/automation' },
    { label: tx('Analytics'), to: '/analytics' },
    { label: tx('Org chart'), to: '/org' },
  ];
  if (!gettingStarted && !spectator) more.push({ label: tx('How it works'), to: '/welcome' });

  const navRow = (entry: NavEntry) => {
    const showBadge = (entry.badge ?? 0) > 0;
    return (
      <SideLink
        key={entry.label + entry.to}
        to={entry.to}
        // The screen is the current page whatever the address's query asks of it ("/members?invite=1").
        current={path === entry.to.split('?')[0]}
        className={['side-item', path === entry.to ? 'active' : '', showBadge ? 'unread' : ''].filter(Boolean).join(' ')}
      >
        <span className="side-label">{entry.label}</span>
        {entry.badge === -1 && onboarding ? <span className="badge">{`${onboarding.doneCount}/${onboarding.steps}`}</span> : null}
        {showBadge ? <Badge count={entry.badge!} mention={entry.mention} /> : null}
      </SideLink>
    );
  };

  const channels = shape.channelIds;
  const dms = buildDmList(meId, members, conversations);
  // A team of hundreds has a row per member: drawn a step at a time, the first step filling a tall window.
  const dmsDrawn = useDrawnInSteps(dms.length, DMS_FIRST, DMS_PER_STEP, members !== undefined);

  return (
    <SideLinks>
      <aside id="workspace-sidebar" className="sidebar-frame" aria-label={workspace?.name ?? 'Tidewren'}>
        <div className="sidebar">
        <div className="side-ws-name">{workspace?.name ?? 'Tidewren'}</div>
        <nav className="side-group" aria-label={tx('Navigation')}>
          {nav.map(navRow)}
          {expanded ? more.map(navRow) : null}
          <button type="button" className="side-more" aria-expanded={expanded} onClick={() => setExpanded((v) => !v)}>
            {tx(expanded ? 'Show less' : 'Show more')}
          </button>
        </nav>

        <section className="side-group" aria-label={tx('Channels')}>
          <div className="side-head">
            <span>{tx('Channels')}</span>
            {!spectator ? (
              <button type="button" className="side-add" title={tx('Create channel')} aria-label={tx('Create channel')} onClick={() => setCreating(true)}>
                <Plus size={14} aria-hidden="true" />
              </button>
            ) : null}
          </div>
          {creating ? <ChannelCreator onDone={() => setCreating(false)} /> : null}
          {listLoading ? <SidebarRowsPlaceholder count={4} /> : null}
          <ul>
            {channels.map((id) => {
              const to = '/c/' + id;
              return <ChannelRow key={id} id={id} active={path === to} marked={marked.has(id)} />;
            })}
          </ul>
        </section>

        <section className="side-group" aria-label={tx('Direct messages')}>
          <div className="side-head">
            <span>{tx('Direct messages')}</span>
          </div>
          <ul>
            {meId ? (
              <li>
                <SideLink to={'/d/' + meId} current={path === '/d/' + meId} className={path === '/d/' + meId ? 'side-item active' : 'side-item'}>
                  <span className="pres on" aria-hidden="true" />
                  <span className="side-label">{me?.user?.name}</span>
                  <StatusEmoji status={me?.user} />
                  <span className="side-suffix">{tx('you')}</span>
                </SideLink>
              </li>
            ) : null}
            {(dmsDrawn < dms.length ? dms.slice(0, dmsDrawn) : dms).map((entry) => {
              const to = '/d/' + entry.memberId;
              const conv = dmWith(conversations, meId, entry.memberId);
              return (
                <DmRow
                  key={entry.memberId}
                  memberId={entry.memberId}
                  name={entry.name}
                  agent={entry.agent}
                  statusEmoji={entry.profile?.statusEmoji}
                  statusText={entry.profile?.statusText}
                  statusExpiresAt={entry.profile?.statusExpiresAt}
                  conversationId={conv?.id}
                  active={path === to}
                  marked={!!conv && marked.has(conv.id)}
                  presence={presence.get(entry.memberId)}
                />
              );
            })}
          </ul>
          {dms.length === 0 && listLoading ? <SidebarRowsPlaceholder count={3} /> : null}
          {dms.length === 0 && !listLoading ? <p className="side-empty">{tx('Invite teammates or provision an agent.')}</p> : null}
        </section>
        </div>
        {edge}
      </aside>
    </SideLinks>
  );
}
