import { useEffect, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router';
import { useLanguage } from '../../../shared/i18n/hooks';
import { useMe } from '../../../shared/session/session-queries';
import { useLinkedBots } from '../api/agents-api';
import { canManageBots, isWorkspaceAdmin } from '../../../shared/session/roles';
import { BotCard, botErrorText } from './bot-card';
import { useKeyed } from './bot-parts';
import { BotPicker } from './bot-picker';
import './agents.css';
import { LearnButton } from '../../../shared/learn/learn-button';

/** The team's linked bots: answer modes, budgets and spend, linking and removal. */
export function BotsPage() {
  const k = useKeyed();
  const lang = useLanguage();
  const me = useMe().data;
  const bots = useLinkedBots();
  const [params, setParams] = useSearchParams();
  const writer = canManageBots(me);
  const admin = isWorkspaceAdmin(me);
  const spectator = me?.spectator === true;
  const [picker, setPicker] = useState<{ reportsTo: string | null } | null>(null);
  const [openSettings, setOpenSettings] = useState<string | null>(null);
  const highlighted = params.get('bot');
  const cards = useRef(new Map<string, HTMLElement>());
  const list = bots.data?.items ?? [];

  // "?invite=1": once the role is known, writers get the picker (admins with the org hand-off); the parameters then go.
  const roleKnown = me !== undefined && me !== null;
  useEffect(() => {
    if (params.get('invite') !== '1' || !roleKnown) return;
    if (writer) setPicker({ reportsTo: admin ? params.get('reportsTo') : null });
    const next = new URLSearchParams(params);
    next.delete('invite');
    next.delete('reportsTo');
    setParams(next, { replace: true });
  }, [params, setParams, roleKnown, writer, admin]);

  // "?bot=": that card in the middle of the view, its settings open for its owner when they may write.
  const shownHighlight = highlighted !== null && list.some((b) => b.agentId === highlighted);
  useEffect(() => {
    if (!highlighted || !shownHighlight) return;
    cards.current.get(highlighted)?.scrollIntoView?.({ block: 'center' });
    const bot = list.find((b) => b.agentId === highlighted);
    if (bot && writer && bot.ownerIsMe) setOpenSettings(highlighted);
    // Only when the highlighted card first shows, not at every poll of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  }, [highlighted, shownHighlight, writer]);

  const coldStart = list.some((b) => !b.stale && (b.runState === 'stopped' || b.runState === 'starting'));

  return (
    <section className="tw-work-page tw-bots" aria-labelledby="bots-title">
      <header className="tw-page-head">
        <h1 id="bots-title">{k('bots.title')}</h1>
        <LearnButton page="bots" />
        {writer ? (
          <button type="button" className="tw-btn tw-btn-primary" onClick={() => setPicker({ reportsTo: null })}>
            {k('bots.invite')}
          </button>
        ) : null}
      </header>
      <p className="tw-muted">{k('bots.subtitle')}</p>
      {bots.isPending ? (
        <p role="status">{k('bots.loading')}</p>
      ) : bots.isError && !bots.data ? (
        <div className="tw-row">
          <p className="tw-bot-error" role="alert">
            {botErrorText(bots.error, lang)}
          </p>
          <button type="button" className="tw-btn" disabled={bots.isFetching} onClick={() => void bots.refetch()}>
            {k('bots.tryAgain')}
          </button>
        </div>
      ) : list.length === 0 ? (
        <div>
          <p className="tw-muted">{k('bots.empty')}</p>
          {writer ? (
            <div className="tw-row">
              <button type="button" className="tw-btn" onClick={() => setPicker({ reportsTo: null })}>
                {k('bots.invite')}
              </button>
              <Link className="tw-btn" to="/workspaces">
                {k('bots.createInWorkspaces')}
              </Link>
            </div>
          ) : null}
        </div>
      ) : (
        <div className="tw-bot-list">
          {list.map((bot) => (
            <BotCard
              key={bot.agentId}
              ref={(el) => {
                if (el) cards.current.set(bot.agentId, el);
                else cards.current.delete(bot.agentId);
              }}
              bot={bot}
              writer={writer}
              admin={admin}
              spectator={spectator}
              highlighted={bot.agentId === highlighted}
              settingsOpen={openSettings === bot.agentId}
              onToggleSettings={() => setOpenSettings((open) => (open === bot.agentId ? null : bot.agentId))}
            />
          ))}
        </div>
      )}
      {coldStart ? <p className="tw-muted tw-small">{k('bots.coldStart')}</p> : null}
      {picker ? <BotPicker reportsTo={picker.reportsTo} onClose={() => setPicker(null)} /> : null}
    </section>
  );
}
