import { useState } from 'react';
import { Link } from 'react-router';
import type { AnalyticsAnswer } from '../../../../../protocol/src/agents';
import { useLanguage, useTx, useTxRich } from '../../../shared/i18n/hooks';
import { useIsSpectator } from '../../../shared/session/session-queries';
import { Avatar } from '../../../shared/ui/avatar';
import { SegmentedControl } from '../../../shared/ui/segmented-control';
import { useAnalytics } from '../api/analytics-api';
import { agentColour, chartDays, failedText, formatUsd, formatUsdCents, rangeLabel, RANGES, spendTone, timeAgo, type RangeDays } from '../model/analytics-model';
import './analytics.css';
import { LearnButton } from '../../../shared/learn/learn-button';
import { RUN_TRIGGER_WORDS, wordOf } from '../../agents';

function Chart({ data }: { data: AnalyticsAnswer }) {
  const tx = useTx();
  const lang = useLanguage();
  const days = chartDays(data, tx, lang);
  return (
    <>
      <div className="tw-chart" role="img" aria-label={tx('Tasks completed per day')}>
        {days.map((day) => (
          <div key={day.date} className="tw-chart-day" title={day.tooltip}>
            <div className="tw-chart-stack">
              {day.bars.map((bar) => (
                <span key={bar.agentId} className="tw-chart-bar" style={{ height: `${bar.heightPercent}%`, background: bar.colour }} />
              ))}
            </div>
            <span className="tw-chart-label">{day.label ?? ''}</span>
          </div>
        ))}
      </div>
      <ul className="tw-chart-legend" aria-label={tx('Legend')}>
        {data.agents.map((a, i) => (
          <li key={a.id}>
            <span className="tw-chart-swatch" style={{ background: agentColour(i) }} aria-hidden="true" /><bdi dir="ltr">@{a.handle}</bdi>
          </li>
        ))}
      </ul>
    </>
  );
}

/** What the agents did over 7, 30 or 90 days. */
export function AnalyticsPage() {
  const tx = useTx();
  const lang = useLanguage();
  const txRich = useTxRich();
  const [days, setDays] = useState<RangeDays>(30);
  const analytics = useAnalytics(days);
  const spectator = useIsSpectator();
  const data = analytics.data;
  const now = Date.now();
  const options = RANGES.map((d) => ({ value: String(d) as `${RangeDays}`, label: rangeLabel(d, lang) }));

  const header = (
    <header className="tw-page-head">
      <h1>{tx('Analytics')}</h1>
      <LearnButton page="analytics" />
      <SegmentedControl
        label={tx('Time range')}
        options={options}
        value={String(days) as `${RangeDays}`}
        onChange={(v) => {
          if (Number(v) !== days) setDays(Number(v) as RangeDays);
        }}
      />
    </header>
  );
  if (!data) {
    return (
      <section className="tw-work-page tw-analytics">
        {header}
        {analytics.isPending ? <p role="status">{tx('Loading…')}</p> : null}
      </section>
    );
  }
  const t = data.totals;
  const failed = failedText(t.runs, t.failedRuns, tx);

  return (
    <section className="tw-work-page tw-analytics">
      {header}
      <div className="tw-cards">
        <div className="tw-card">
          <span className="tw-card-label">{tx('Tasks completed by agents')}</span>
          <strong>{t.tasksCompleted}</strong>
          {t.tasksCompletedByHumans > 0 ? <span className="tw-muted">{tx('+{count} by humans', { count: t.tasksCompletedByHumans })}</span> : null}
        </div>
        <div className="tw-card">
          <span className="tw-card-label">{tx('Actions applied')}</span>
          <strong>{t.actionsApplied}</strong>
        </div>
        <div className="tw-card">
          <span className="tw-card-label">{tx('Agent runs')}</span>
          <strong>{t.runs}</strong>
          <span className={failed.alarm ? 'tw-err' : 'tw-muted'}>{failed.text}</span>
        </div>
        <div className="tw-card">
          <span className="tw-card-label">{tx('Open tasks')}</span>
          <strong>{t.openTasks}</strong>
        </div>
        {!spectator ? (
          <div className="tw-card">
            <span className="tw-card-label">{tx('Model spend this month')}</span>
            <strong>{formatUsd(t.costUsdMonth, lang)}</strong>
            <span className="tw-muted">{tx('{amount} in range', { amount: formatUsd(t.costUsdRange, lang) })}</span>
          </div>
        ) : null}
      </div>

      <h2>{tx('Tasks completed per day')}</h2>
      {t.tasksCompleted === 0 ? <p className="tw-muted">{tx('No agent task completions in this range yet.')}</p> : <Chart data={data} />}

      <h2>{tx('Agents')}</h2>
      {data.agents.length === 0 ? (
        <p className="tw-muted">{tx('No agents in this workspace.')}</p>
      ) : (
        <div className="tw-table-wrap">
          <table className="tw-table">
            <thead>
              <tr>
                <th scope="col">{tx('Agent')}</th>
                <th scope="col">{tx('Done')}</th>
                <th scope="col">{tx('state\u0004Open')}</th>
                <th scope="col">{tx('Runs')}</th>
                <th scope="col">{tx('Actions')}</th>
                <th scope="col">{tx('Msgs')}</th>
                <th scope="col">{tx('Comments')}</th>
                <th scope="col">{tx('Approvals')}</th>
                {!spectator ? (
                  <th scope="col" title={tx('Reported model spend where available; otherwise the platform estimate')}>
                    {tx('Spend (mo)')}
                  </th>
                ) : null}
                <th scope="col">{tx('Last active')}</th>
              </tr>
            </thead>
            <tbody>
              {data.agents.map((a) => {
                const open = a.tasksOpen.backlog + a.tasksOpen.in_progress + a.tasksOpen.review;
                const spent = a.costUsdMonth ?? 0;
                const budget = a.budgetUsdMonth;
                return (
                  <tr key={a.id}>
                    <td>
                      <Link className="tw-agent-cell" to={`/agents/${encodeURIComponent(a.id)}`}>
                        <span aria-hidden="true">
                          <Avatar name={a.name} agent size="sm" status={a.status} />
                        </span>
                        <span>{a.name}</span> <span className="tw-muted" dir="ltr">@{a.handle}</span>
                      </Link>
                    </td>
                    <td>{a.tasksCompleted}</td>
                    <td title={tx('backlog {backlog} · in progress {inProgress} · review {review}', { backlog: a.tasksOpen.backlog, inProgress: a.tasksOpen.in_progress, review: a.tasksOpen.review })}>{open}</td>
                    <td title={Object.entries(a.runs.byTrigger ?? {}).map(([trigger, n]) => tx('{trigger}: {count}', { trigger: tx(wordOf(RUN_TRIGGER_WORDS, trigger)), count: n })).join(' · ')}>
                      {a.runs.total}
                      {a.runs.failed > 0 ? <span className="tw-err"> ({a.runs.failed}✗)</span> : null}
                    </td>
                    <td>{a.actionsApplied}</td>
                    <td>{a.messages}</td>
                    <td>{a.taskComments}</td>
                    <td>{a.approvalsPending > 0 ? <Link to="/approvals">{a.approvalsPending}</Link> : 0}</td>
                    {!spectator ? (
                      <td
                        className={budget === null || budget === undefined ? 'tw-muted' : `tw-${spendTone(a)}`}
                        title={
                          budget === null || budget === undefined
                            ? tx('Model spend this month — reported where available; otherwise estimated')
                            : tx('{spent} of {budget} monthly budget (reported where available; otherwise estimated)', { spent: formatUsdCents(spent, lang), budget: formatUsdCents(budget, lang) })
                        }
                      >
                        {formatUsd(spent, lang)}
                        {budget !== null && budget !== undefined ? ` / ${formatUsd(budget, lang)}` : ''}
                      </td>
                    ) : null}
                    <td>{timeAgo(a.lastActiveAt, now, tx, lang)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      <h2>{tx('Recent completions')}</h2>
      {data.recentCompletions.length === 0 ? (
        <p className="tw-muted">{tx('Nothing marked done in this range.')}</p>
      ) : (
        <ul className="tw-completions">
          {data.recentCompletions.map((c) => (
            <li key={c.taskId + c.ts}>
              {txRich(c.byKind === 'user' ? '{task} by @{handle} (human)' : '{task} by @{handle}', { task: <Link to={'/board?task=' + encodeURIComponent(c.taskId)}>{c.title}</Link> }, { handle: c.byHandle })}{' '}
              <span className="tw-muted">{timeAgo(c.ts, now, tx, lang)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
