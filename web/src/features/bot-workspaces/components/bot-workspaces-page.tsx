import { useQuery } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { Link } from 'react-router';
import { useLanguage } from '../../../shared/i18n/hooks';
import { useMe } from '../../../shared/session/session-queries';
import { canManageBots } from '../../../shared/session/roles';
import { balanceQueryOptions, workspaceOptionsQueryOptions, workspacesQueryOptions } from '../api/workspaces-api';
import { formatMicroUsdShort, workspaceErrorKey } from '../model/workspace-rules';
import { useWorkspaceText } from '../model/texts';
import { CreateWorkspaceDialog } from './create-workspace-dialog';
import { WorkspaceCard } from './workspace-card';
import './bot-workspaces.css';
import { LearnButton } from '../../../shared/learn/learn-button';

/** The person's bot computers at "/workspaces", for writers of the current team. */
export function BotWorkspacesPage() {
  const wt = useWorkspaceText();
  const lang = useLanguage();
  const locale = lang === 'en' ? 'en-US' : lang;
  const me = useMe().data ?? null;
  const userId = me?.user?.id ?? '';
  const teamId = me?.workspaceId ?? '';
  const writer = canManageBots(me) && userId !== '' && teamId !== '';
  const list = useQuery(workspacesQueryOptions(userId, teamId, writer));
  const options = useQuery(workspaceOptionsQueryOptions(userId, teamId, writer));
  const balance = useQuery(balanceQueryOptions(userId, teamId, writer));
  const [creating, setCreating] = useState(false);
  const createButton = useRef<HTMLButtonElement>(null);
  const balanceMicro = balance.data?.balanceMicroUsd;
  const failure = list.error ?? options.error;
  const ready = list.isSuccess && options.isSuccess;

  let body;
  if (!writer) body = <p className="tw-muted">{wt('ws.notWriter')}</p>;
  else if (failure)
    body = (
      <div className="tw-ws-failure">
        <p className="tw-alert" role="alert">
          {wt(workspaceErrorKey(failure))}
        </p>
        <p className="tw-muted">{wt('ws.unavailable')}</p>
        <div className="tw-row">
          <button
            type="button"
            className="tw-btn"
            onClick={() => {
              void list.refetch();
              void options.refetch();
              void balance.refetch();
            }}
          >
            {wt('ws.retry')}
          </button>
          <Link to="/bots">{wt('ws.viewTeamBots')}</Link>
        </div>
      </div>
    );
  else if (!ready)
    body = (
      <p className="tw-muted" role="status">
        {wt('ws.loading')}
      </p>
    );
  else if (list.data.length === 0)
    body = (
      <div className="tw-ws-empty">
        <p>{wt('ws.empty')}</p>
        <button type="button" className="tw-btn tw-btn-primary" onClick={() => setCreating(true)}>
          {wt('ws.createFirst')}
        </button>
      </div>
    );
  else
    body = (
      <div className="tw-ws-list">
        {list.data.map((w) => (
          <WorkspaceCard key={w.id} workspace={w} options={options.data} />
        ))}
      </div>
    );

  return (
    <section className="tw-ws-page" aria-labelledby="ws-title">
      <header className="tw-row tw-ws-head">
        <h1 id="ws-title">{wt('ws.title')}</h1>
        <LearnButton page="workspaces" />
        <span className="tw-ws-grow" />
        {writer && typeof balanceMicro === 'number' ? (
          <span>
            {wt('ws.balance')} <strong>{formatMicroUsdShort(balanceMicro, locale)}</strong>
          </span>
        ) : null}
        {writer ? (
          <button ref={createButton} type="button" className="tw-btn tw-btn-primary" disabled={!ready || !!failure} onClick={() => setCreating(true)}>
            {wt('ws.createNew')}
          </button>
        ) : null}
      </header>
      <p className="tw-muted">{wt('ws.hint')}</p>
      {body}
      {creating ? (
        <CreateWorkspaceDialog
          options={options.data}
          balanceMicro={balanceMicro}
          locale={locale}
          onClose={() => setCreating(false)}
          returnFocus={() => createButton.current}
        />
      ) : null}
    </section>
  );
}
