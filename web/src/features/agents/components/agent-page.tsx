import { useQueryClient } from '@tanstack/react-query';
import { AGENT_STATUS_WORDS, RUN_STATUS_WORDS, RUN_TRIGGER_WORDS, wordOf } from '../model/agent-words';
import { useEffect, useRef, useState } from 'react';
import { Link, useLocation, useParams } from 'react-router';
import type { AgentDetail, AgentRun } from '../../../../../protocol/src/agents';
import { CHAIN_PAUSE_DEFAULT, CHAIN_PAUSE_MAX } from '../../../../../protocol/src/agents';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx, useTxRich } from '../../../shared/i18n/hooks';
import { formatDateTime, formatSeconds, TIME_SHORT } from '../../../shared/format/intl-format';
import { countedPhrase } from '../../../shared/i18n/plural';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { useIsSpectator } from '../../../shared/session/session-queries';
import { Avatar } from '../../../shared/ui/avatar';
import { agentQueryOptions, ALL_LINKED_BOTS, patchAgent, useAgent, useCanManageBots, useLinkedBots, useOlderRuns } from '../api/agents-api';
import { canOpenBotDm } from '../model/bot-rules';
import { agentBackPath, parsePause, policyChange, policyValues } from '../model/policy';
import './agents.css';
import { LearnButton } from '../../../shared/learn/learn-button';

export const RUNS_STEP = 8;

/** A run's state and what started it, as the list names them (other values show as they came). */
/** The newest runs, 8 more each time the sentinel below them comes within 80 px of view. */
export function RecentRuns({ runs, resetKey = runs, onEnd }: { runs: readonly AgentRun[]; resetKey?: unknown; onEnd?: () => void }) {
  const tx = useTx();
  const lang = useLanguage();
  const [shown, setShown] = useState(RUNS_STEP);
  const sentinel = useRef<HTMLLIElement | null>(null);
  // A changed list (a new run, a refetch) starts again from the first 8; older pages appended to it do not.
  useEffect(() => setShown(RUNS_STEP), [resetKey]);
  const rest = Math.max(0, runs.length - shown);
  useEffect(() => {
    const node = sentinel.current;
    if (!node || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShown((n) => Math.min(runs.length, n + RUNS_STEP));
      },
      { rootMargin: '80px' },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [runs.length, rest]);
  useEffect(() => {
    if (rest === 0 && onEnd) onEnd();
  }, [rest, onEnd]);
  if (runs.length === 0) return <p className="tw-muted">{tx('No runs yet')}</p>;
  return (
    <ul className="tw-runs">
      {runs.slice(0, shown).map((run) => {
        const trace = Array.isArray(run.traceJson) ? run.traceJson.slice(0, 4).join(' · ') : '';
        const what = run.errorText || trace || run.summary || '';
        const start = formatDateTime(lang, run.startedAt, TIME_SHORT);
        return (
          <li key={run.id} className="tw-run">
            <span className={run.status === 'ok' ? 'tw-run-status ok' : run.status === 'failed' ? 'tw-run-status failed' : 'tw-run-status'}>{tx(wordOf(RUN_STATUS_WORDS, run.status))}</span>
            <span className="tw-tag">{tx(wordOf(RUN_TRIGGER_WORDS, run.trigger))}</span>
            <span className="tw-run-what">{what}</span>
            <span className="tw-muted tw-small">
              {start}
              {typeof run.durationSec === 'number' ? ' · ' + formatSeconds(lang, run.durationSec) : ''}
            </span>
          </li>
        );
      })}
      {rest > 0 ? (
        <li ref={sentinel} className="tw-muted tw-small tw-runs-sentinel">
          {tx(countedPhrase(lang, rest, { one: 'one\u0004Scroll for more · {count} older', other: 'Scroll for more · {count} older' }), { count: rest })}
        </li>
      ) : null}
    </ul>
  );
}

/** Who may open the bot's direct conversation, and after how many bot messages in a row it pauses. */
export function BotPolicyControl({ agentId, config, editable }: { agentId: string; config: AgentDetail['agent']['configJson']; editable: boolean }) {
  const tx = useTx();
  const txRich = useTxRich();
  const lang = useLanguage();
  const client = useQueryClient();
  const current = policyValues(config);
  const [dmPolicy, setDmPolicy] = useState<string>(current.dmPolicy);
  const [noLimit, setNoLimit] = useState(current.noLimit);
  const [pauseText, setPauseText] = useState(String(current.chainPauseAt));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!editable) {
    return <p>{current.noLimit ? tx('No limit') : tx(countedPhrase(lang, current.chainPauseAt, { one: 'Pauses after {count} bot message in a row', other: 'Pauses after {count} bot messages in a row' }), { count: current.chainPauseAt })}</p>;
  }
  const change = policyChange(config, { dmPolicy, noLimit, pauseText });
  const invalidPause = !noLimit && parsePause(pauseText) === null;
  const empty = change === null || Object.keys(change).length === 0;

  const save = async () => {
    if (empty || saving || change === null) return;
    setSaving(true);
    setError(null);
    try {
      await patchAgent(agentId, { config: change });
      await client.invalidateQueries({ queryKey: agentQueryOptions(agentId).queryKey });
      await client.invalidateQueries(ALL_LINKED_BOTS);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="tw-policy">
      <fieldset>
        <legend>{tx('Who can DM this bot')}</legend>
        <label className="tw-radio">
          <input type="radio" name="dm-policy" checked={dmPolicy === 'owner'} onChange={() => setDmPolicy('owner')} /> {tx('Only the owner')}
        </label>
        <label className="tw-radio">
          <input type="radio" name="dm-policy" checked={dmPolicy === 'team'} onChange={() => setDmPolicy('team')} /> {tx('Any teammate')}
        </label>
        <p className="tw-muted tw-small">{tx("When someone else DMs an owner-only bot, it isn't woken — they just see a short notice (no cost).")}</p>
      </fieldset>
      <div className="tw-row">
        <span>{tx('Pause after')}</span>
        <input
          className="tw-pause"
          inputMode="numeric"
          aria-label={tx('Bot messages in a row before pausing')}
          value={pauseText}
          disabled={noLimit}
          aria-invalid={invalidPause}
          onChange={(e) => setPauseText(e.target.value)}
        />
        <span>{tx('bot messages')}</span>
        <label className="tw-radio">
          <input type="checkbox" checked={noLimit} onChange={(e) => setNoLimit(e.target.checked)} /> {tx('No limit')}
        </label>
        <button type="button" className="tw-btn tw-btn-primary" disabled={empty || saving} onClick={() => void save()}>
          {saving ? '…' : tx('Save')}
        </button>
      </div>
      {invalidPause ? (
        <p className="tw-bot-error" role="alert">
          {tx('Enter a whole number from 1 to {max}.', { max: CHAIN_PAUSE_MAX })}
        </p>
      ) : null}
      <p className="tw-muted tw-small">
        {tx(
          'When bots talk to each other with no human message for this many messages, new turns pause and the owner is notified. Work already running is never cut off. Any human message resumes it. Default {value}.',
          { value: CHAIN_PAUSE_DEFAULT },
        )}
      </p>
      <p className="tw-muted tw-small">{txRich('Team tool access is set in the {link}.', { link: <Link to="/workspaces">{tx('bot workspaces')}</Link> })}</p>
      {error ? (
        <p className="tw-bot-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}

/** One agent: who it is, what it works on, where, its policy and its latest runs. */
export function AgentPage() {
  const tx = useTx();
  const { id = '' } = useParams();
  const location = useLocation();
  const agent = useAgent(id);
  const bots = useLinkedBots();
  const writer = useCanManageBots();
  const spectator = useIsSpectator();
  const detail = agent.data;
  const older = useOlderRuns(id, detail?.recentRunsNextCursor ?? null);
  const back = agentBackPath(location.state);

  if (agent.isPending) return <p className="tw-work-page" role="status">{tx('Loading…')}</p>;
  if (!detail) {
    return (
      <section className="tw-work-page">
        <p className="tw-alert" role="alert">
          {tx('Could not load this bot.')}
        </p>
        <button type="button" className="tw-btn" onClick={() => void agent.refetch()}>
          {tx('Retry')}
        </button>
      </section>
    );
  }
  const a = detail.agent;
  const linked = bots.data?.items.find((b) => b.agentId === a.id);
  const runs = [...detail.recentRuns, ...(older.data?.pages.flatMap((p) => p.runs) ?? [])];
  const moreRuns = detail.recentRunsNextCursor !== null && (older.data === undefined || older.hasNextPage);
  const loadOlder = () => {
    if (!moreRuns || older.isFetching) return;
    void (older.data === undefined ? older.refetch() : older.fetchNextPage());
  };

  return (
    <section className="tw-work-page tw-agent" aria-labelledby="agent-title">
      <Link to={back}>{tx('Back to agents')}</Link>
      <header className="tw-agent-head">
        <span aria-hidden="true">
          <Avatar name={a.name} agent size="lg" />
        </span>
        <div>
          <h1 id="agent-title">{a.name}</h1>
          <p className="tw-muted">
            @{a.handle} · {tx(wordOf(AGENT_STATUS_WORDS, a.status))}
          </p>
        </div>
        <LearnButton page="agent" />
      </header>
      <div className="tw-row">
        {linked && canOpenBotDm(linked) && !spectator ? (
          <Link className="tw-btn tw-btn-primary" to={`/d/${encodeURIComponent(linked.memberId)}`}>
            {tx('Start a conversation')}
          </Link>
        ) : null}
        <Link className="tw-btn" to={'/bots?bot=' + encodeURIComponent(a.id)}>
          {tx('Bot settings')}
        </Link>
      </div>
      {bots.isError ? (
        <div className="tw-row">
          <p className="tw-bot-error">{tx('Could not load your bots.')}</p>
          <button type="button" className="tw-btn" onClick={() => void bots.refetch()}>
            {tx('Retry')}
          </button>
        </div>
      ) : null}
      <h2>{tx('Brief')}</h2>
      <p className="tw-pre-line">{a.brief ? cleanAgentText(a.brief) : '—'}</p>
      <h2>{tx('Channels')}</h2>
      <div className="tw-row">
        {detail.channels.map((c) => (
          <Link key={c.id} className="tw-tag" to={`/c/${encodeURIComponent(c.id)}`}>
            #{c.name}
          </Link>
        ))}
      </div>
      {a.configJson && linked ? (
        <>
          <h2>{tx('Bot policy')}</h2>
          <BotPolicyControl key={JSON.stringify(a.configJson)} agentId={a.id} config={a.configJson} editable={linked.ownerIsMe && writer} />
        </>
      ) : null}
      <h2>{tx('Recent runs')}</h2>
      <RecentRuns runs={runs} resetKey={detail.recentRuns} onEnd={moreRuns ? loadOlder : undefined} />
    </section>
  );
}
