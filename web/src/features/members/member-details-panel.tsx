import './members.css';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useIsSpectator, useMe } from '../../shared/session/session-queries';
import { isWorkspaceAdmin } from '../../shared/session/roles';
import { useTx } from '../../shared/i18n/hooks';
import { cleanAgentText } from '../../shared/markdown/clean-agent-text';
import { useResizeDrag } from '../../shared/ui/use-resize-drag';
import { Avatar } from '../../shared/ui/avatar';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { paneStore, usePaneStore } from '../../shared/panes/pane-store';
import { canOpenBotDm, ProfileBot, ProfileListen, useLinkedBotOf } from '../agents';
import { ManagerPicker, useOrg } from '../org';
import { AvatarEditor } from '../profile';
import { useBlockedMemberIds, useBlocksAvailable, useToggleBlock } from './blocks';
import { agentAvatarStatus, presenceWord } from './presence';
import { activeStatus } from '../../shared/status/status-model';
import { StatusLine } from '../../shared/status/status-views';
import { usePresenceStore } from './presence-store';
import { ReportDialog } from './report-dialog';

/** The profile of the member the UI store names, sliding in on the right. */
export function MemberDetailsPanel() {
  const tx = useTx();
  const navigate = useNavigate();
  const me = useMe().data;
  const spectator = useIsSpectator();
  const memberId = usePaneStore((s) => s.detailsMemberId);
  const width = usePaneStore((s) => s.detailsWidth);
  const directory = useMemberDirectory();
  const entry = memberId ? directory.get(memberId) : undefined;
  const live = usePresenceStore((s) => (memberId ? s.presence.get(memberId) : undefined));
  const blocksAvailable = useBlocksAvailable();
  const blocked = useBlockedMemberIds();
  const toggle = useToggleBlock();
  const org = useOrg();
  const onEdge = useResizeDrag(width, (px) => paneStore.getState().setDetailsWidth(px));
  const [reporting, setReporting] = useState(false);
  const [pickingManager, setPickingManager] = useState(false);
  const linkedBot = useLinkedBotOf(entry?.kind === 'agent' ? entry.memberId : null);

  if (!memberId || !entry) return null;
  const close = () => paneStore.getState().closeDetails();
  const isAgent = entry.kind === 'agent';
  const isSelf = entry.memberId === me?.memberId;
  const presence = presenceWord(entry, live);
  const avatarStatus = isAgent ? agentAvatarStatus(presence) : presence;
  // An agent can be written to only when it is one of the team's linked bots that lets the viewer in.
  const canMessage = !spectator && (!isAgent || (linkedBot !== undefined && canOpenBotDm(linkedBot)));
  const isBlocked = blocked.has(entry.memberId);
  const status = !isAgent ? activeStatus(entry, Date.now()) : null;
  const nodes = org.data?.nodes ?? [];
  const node = nodes.find((n) => n.memberId === entry.memberId);
  const manager = node?.reportsTo ? nodes.find((n) => n.memberId === node.reportsTo) : undefined;

  return (
    <aside className="tw-details" style={{ width }} aria-label={tx('Profile')} onClick={(e) => e.stopPropagation()}>
      <div className="tw-resize-edge" title={tx('Drag to resize')} onMouseDown={onEdge} />
      <header className="tw-details-head">
        <h2>{tx('Profile')}</h2>
        <button type="button" className="tw-btn" onClick={close}>
          {tx('Close')}
        </button>
      </header>
      <div className="tw-details-who">
        {isSelf && me ? (
          // One's own photo is changed right here.
          <AvatarEditor user={me.user} variant="avatar" />
        ) : (
          <Avatar name={entry.name} agent={isAgent} size="xl" status={avatarStatus} photoUrl={isAgent ? null : entry.avatarUrl} />
        )}
        <strong>{entry.name}</strong>
        <span className="tw-muted" dir="ltr">@{entry.handle}</span>
        {entry.title ? <span>{entry.title}</span> : null}
      </div>
      <div className="tw-row">
        <button
          type="button"
          className="tw-btn tw-btn-primary"
          disabled={!canMessage}
          onClick={() => {
            close();
            navigate(`/d/${entry.memberId}`);
          }}
        >
          {tx('Message')}
        </button>
        {isAgent && entry.agentId ? (
          <button
            type="button"
            className="tw-btn"
            onClick={() => {
              close();
              navigate(`/agents/${entry.agentId}`);
            }}
          >
            {tx('Agent page')}
          </button>
        ) : null}
        {blocksAvailable && !spectator && !isSelf ? (
          <>
            <button
              type="button"
              className="tw-btn"
              disabled={toggle.isPending}
              title={isBlocked ? tx('Show their messages and notifications again') : tx('Hide their messages and stop their notifications')}
              onClick={() => toggle.mutate({ memberId: entry.memberId, blocked: !isBlocked })}
            >
              {isBlocked ? tx('Unblock') : tx('Block')}
            </button>
            <button type="button" className="tw-btn" onClick={() => setReporting(true)}>
              {tx('Report')}
            </button>
          </>
        ) : null}
      </div>
      <dl className="tw-details-list">
        {!spectator && !isAgent ? (
          <>
            <dt>{tx('Email')}</dt>
            <dd>{entry.email}</dd>
          </>
        ) : null}
        <dt>{tx('Status')}</dt>
        <dd>{tx(presence)}</dd>
        {status ? (
          <>
            <dt>{tx('Status message')}</dt>
            <dd>
              <StatusLine status={entry.kind === 'user' ? entry : null} />
            </dd>
          </>
        ) : null}
        <dt>{tx('Reports to')}</dt>
        <dd>
          {manager ? manager.name : tx('Top of tree')}
          {node && isWorkspaceAdmin(me) ? (
            <button type="button" className="tw-btn tw-details-change" onClick={() => setPickingManager(true)}>
              {tx('Change manager')}
            </button>
          ) : null}
        </dd>
      </dl>
      {isAgent && entry.agentId && !spectator ? (
        <>
          <ProfileListen memberId={entry.memberId} />
          <ProfileBot memberId={entry.memberId} onFollow={close} />
        </>
      ) : null}
      {isAgent && entry.brief ? (
        <dl className="tw-details-list">
          <dt>{tx('Brief')}</dt>
          <dd className="tw-pre-line">{cleanAgentText(entry.brief)}</dd>
        </dl>
      ) : null}
      {pickingManager ? <ManagerPicker memberId={entry.memberId} name={entry.name} onClose={() => setPickingManager(false)} /> : null}
      {reporting ? (
        <ReportDialog target={{ kind: 'member', id: entry.memberId, label: entry.name || tx('this person') }} onClose={() => setReporting(false)} />
      ) : null}
    </aside>
  );
}
