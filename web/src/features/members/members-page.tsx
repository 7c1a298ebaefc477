import { useEffect, useState, type ReactNode } from 'react';
import './members.css';
import { Link, useNavigate, useSearchParams } from 'react-router';
import type { AgentMember, HumanMember } from '../../../../protocol/src/api';
import { useIsSpectator, useMe } from '../../shared/session/session-queries';
import { useMembers } from '../../shared/member-directory/members-query';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { countedPhrase } from '../../shared/i18n/plural';
import { cleanAgentText } from '../../shared/markdown/clean-agent-text';
import { Avatar } from '../../shared/ui/avatar';
import { paneStore } from '../../shared/panes/pane-store';
import { membersAgentsLink } from './moderation-texts';
import { presenceWord } from './presence';
import { StatusLine } from '../../shared/status/status-views';
import { usePresenceStore } from './presence-store';
import { LearnButton } from '../../shared/learn/learn-button';
import { canOpenBotDm, useLinkedBots } from '../agents';
import { canManageBots as mayManageBots } from '../../shared/session/roles';

export interface MembersPageProps {
  /** The invite dialog for admins, when the page has one. */
  inviteDialog?: (onClose: () => void) => ReactNode;
}

const has = (value: string | null | undefined, needle: string) => (value ?? '').toLowerCase().includes(needle);

export function filterPeople(people: readonly HumanMember[], filter: string): HumanMember[] {
  const q = filter.toLowerCase();
  return people.filter((p) => has(p.name, q) || has(p.handle, q) || has(p.email, q));
}

export function filterAgents(agents: readonly AgentMember[], filter: string): AgentMember[] {
  const q = filter.toLowerCase();
  return agents.filter((a) => has(a.name, q) || has(a.handle, q));
}

/** People and agents of the workspace. */
export function MembersPage({ inviteDialog }: MembersPageProps) {
  const tx = useTx();
  const lang = useLanguage();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const me = useMe().data;
  const spectator = useIsSpectator();
  const members = useMembers().data;
  const presence = usePresenceStore((s) => s.presence);
  const canManageBots = mayManageBots(me);
  // An agent can be written to only when it is one of the team's linked bots that lets the viewer in.
  const linkedBots = useLinkedBots().data?.items;
  const canMessageAgent = (memberId: string) => {
    const bot = linkedBots?.find((b) => b.memberId === memberId);
    return bot !== undefined && canOpenBotDm(bot);
  };
  const isAdmin = me?.workspaces?.find((w) => w.id === me.workspaceId)?.role === 'admin';
  const [tab, setTab] = useState<'people' | 'agents'>(params.get('tab') === 'agents' ? 'agents' : 'people');
  const [filter, setFilter] = useState(params.get('q') ?? '');
  const [inviting, setInviting] = useState(false);

  const invite = params.get('invite') === '1';
  const addAgent = params.get('add') === 'agent';
  useEffect(() => {
    if (addAgent && canManageBots) {
      navigate('/bots?invite=1', { replace: true });
      return;
    }
    if (invite && me) {
      if (isAdmin && !spectator) setInviting(true);
      const next = new URLSearchParams(params);
      next.delete('invite');
      setParams(next, { replace: true });
    }
  }, [invite, addAgent, canManageBots, me, isAdmin, spectator, params, setParams, navigate]);

  const people = members?.humans ?? [];
  const agents = members?.agents ?? [];
  const shownPeople = filterPeople(people, filter);
  const shownAgents = filterAgents(agents, filter);

  return (
    <section className="tw-members-page">
      <header className="tw-page-head">
        <h1>{tx('Members')}</h1>
        <LearnButton page="members" />
        <p className="tw-muted">
          {[
            tx(countedPhrase(lang, people.length, { one: '{count} person', other: '{count} people' }), { count: people.length }),
            tx(countedPhrase(lang, agents.length, { one: '{count} agent', other: '{count} agents' }), { count: agents.length }),
          ].join(' · ')}
        </p>
        {!spectator ? (
          <div className="tw-row">
            {isAdmin ? (
              // Without an invite dialog to open, the button would do nothing.
              <button type="button" className="tw-btn" disabled={!inviteDialog} onClick={() => setInviting(true)}>
                {tx('Invite teammate')}
              </button>
            ) : null}
            <button type="button" className="tw-btn" disabled={!canManageBots} onClick={() => navigate('/bots?invite=1')}>
              {tx('Link my bot')}
            </button>
          </div>
        ) : null}
      </header>
      <div role="tablist" className="tw-tabs" aria-label={tx('Members')}>
        <button type="button" role="tab" aria-selected={tab === 'people'} onClick={() => setTab('people')}>
          {tx('People')} <span className="tw-count">{people.length}</span>
        </button>
        <button type="button" role="tab" aria-selected={tab === 'agents'} onClick={() => setTab('agents')}>
          {tx('Agents')} <span className="tw-count">{agents.length}</span>
        </button>
      </div>
      <input
        className="tw-filter"
        type="search"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
        placeholder={tab === 'people' ? tx('Search people…') : tx('Search agents…')}
        aria-label={tab === 'people' ? tx('Search people…') : tx('Search agents…')}
      />
      {tab === 'people' ? (
        shownPeople.length === 0 ? (
          <p className="tw-muted">{tx('No people match.')}</p>
        ) : (
          <ul className="tw-member-list">
            {shownPeople.map((p) => {
              const self = p.memberId === me?.memberId;
              return (
                <li key={p.memberId} className="tw-member-row">
                  <button type="button" className="tw-avatar-btn" aria-label={tx('Open profile')} onClick={() => paneStore.getState().openDetails(p.memberId)}>
                    <Avatar name={p.name} status={presenceWord(p, presence.get(p.memberId))} photoUrl={p.avatarUrl} />
                  </button>
                  <span className="tw-member-name">
                    {p.name}
                    {self ? <span className="tw-muted"> {tx('you')}</span> : null}
                  </span>
                  <span className="tw-muted" dir="ltr">@{p.handle}</span>
                  <StatusLine status={p} className="tw-member-status" />
                  {!spectator ? <span className="tw-muted">{p.email}</span> : null}
                  {!self ? (
                    <Link className="tw-btn" to={`/d/${p.memberId}`} title={tx('Open DM')}>
                      {tx('Message')}
                    </Link>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )
      ) : shownAgents.length === 0 ? (
        <p className="tw-muted">{tx('No agents yet. Provision one to get started.')}</p>
      ) : (
        <ul className="tw-member-list">
          {shownAgents.map((a) => {
            const word = presenceWord(a, presence.get(a.memberId));
            const openPage = () => navigate(`/agents/${a.agentId}`, { state: { from: membersAgentsLink(filter) } });
            const canDm = !spectator && canMessageAgent(a.memberId);
            return (
              <li key={a.memberId} className="tw-member-row agent" onClick={openPage}>
                <button
                  type="button"
                  className="tw-avatar-btn"
                  aria-label={tx('Open profile')}
                  onClick={(e) => {
                    e.stopPropagation();
                    paneStore.getState().openDetails(a.memberId);
                  }}
                >
                  <Avatar name={a.name} agent status={word === 'working' || word === 'idle' ? word : 'offline'} />
                </button>
                <span className="tw-member-name">{a.name}</span>
                <span className="tw-muted" dir="ltr">@{a.handle}</span>
                {a.title ? <span className="tw-muted">· {a.title}</span> : null}
                <span className="tw-member-status">{tx(word)}</span>
                {a.brief ? <span className="tw-member-brief">{cleanAgentText(a.brief)}</span> : null}
                <button
                  type="button"
                  className="tw-btn"
                  title={tx('Open DM')}
                  disabled={!canDm}
                  onClick={(e) => {
                    e.stopPropagation();
                    navigate(`/d/${a.memberId}`);
                  }}
                >
                  {tx('DM')}
                </button>
                <button
                  type="button"
                  className="tw-btn"
                  title={tx('Open agent page')}
                  onClick={(e) => {
                    e.stopPropagation();
                    openPage();
                  }}
                >
                  {tx('Open')}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {inviting && inviteDialog ? inviteDialog(() => setInviting(false)) : null}
    </section>
  );
}
