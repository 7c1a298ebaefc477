import { useState } from 'react';
import { Link } from 'react-router';
import type { AnalyticsAnswer } from '../../../../../protocol/src/agents';
import { useIsSpectator } from '../../../shared/session/session-queries';
import { Avatar } from '../../../shared/ui/avatar';
import { SegmentedControl } from '../../../shared/ui/segmented-control';
import { useAnalytics } from '../api/analytics-api';
import { agentColour, chartDays, failedText, formatUsd, RANGES, spendTone, timeAgo, type RangeDays } from '../model/analytics-model';
import './analytics.css';
import { LearnButton } from '../../learn';

function Chart({ data }: { data: AnalyticsAnswer }) {
  const days = chartDays(data);
  return (
    <>
      <div className="tw-chart" role="img" aria-label="Tasks completed per day">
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
      <ul className="tw-chart-legend" aria-label="Legend">
        {data.agents.map((a, i) => (
          <li key={a.id}>
            <span className="tw-chart-swatch" style={{ background: agentColour(i) }} aria-hidden="true" />@{a.handle}
          </li>
        ))}
      </ul>
    </>
  );
}

/** What the agents did over 7, 30 or 90 days. */
export function AnalyticsPage() {
  const [days, setDays] = useState<RangeDays>(30);
  const analytics = useAnalytics(days);
  const spectator = useIsSpectator();
  const data = analytics.data;
  const now = Date.now();
  const options = RANGES.map((d) => ({ value: String(d) as `${RangeDays}`, label: `${d}d` }));

  const header = (
    <header className="tw-page-head">
      <h1>Analytics</h1>
      <LearnButton page="analytics" />
      <SegmentedControl
        label="Time range"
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
        {analytics.isPending ? <p role="status">Loading…</p> : null}
      </section>
    );
  }
  const t = data.totals;
  const failed = failedText(t.runs, t.failedRuns);

  return (
    <section className="tw-work-page tw-analytics">
      {header}
      <div className="tw-cards">
        <div className="tw-card">
          <span className="tw-card-label">Tasks completed by agents</span>
          <strong>{t.tasksCompleted}</strong>
          {t.tasksCompletedByHumans > 0 ? <span className="tw-muted">+{t.tasksCompletedByHumans} by humans</span> : null}
        </div>
        <div className="tw-card">
          <span className="tw-card-label">Actions applied</span>
          <strong>{t.actionsApplied}</strong>
        </div>
        <div className="tw-card">
          <span className="tw-card-label">Agent runs</span>
          <strong>{t.runs}</strong>
          <span className={failed.alarm ? 'tw-err' : 'tw-muted'}>{failed.text}</span>
        </div>
        <div className="tw-card">
          <span className="tw-card-label">Open tasks</span>
          <strong>{t.openTasks}</strong>
        </div>
        {!spectator ? (
          <div className="tw-card">
            <span className="tw-card-label">Model spend this month</span>
            <strong>{formatUsd(t.costUsdMonth)}</strong>
            <span className="tw-muted">{formatUsd(t.costUsdRange)} in range</span>
          </div>
        ) : null}
      </div>

      <h2>Tasks completed per day</h2>
      {t.tasksCompleted === 0 ? <p className="tw-muted">No agent task completions in this range yet.</p> : <Chart data={data} />}

      <h2>Agents</h2>
      {data.agents.length === 0 ? (
        <p className="tw-muted">No agents in this workspace.</p>
      ) : (
        <div className="tw-table-wrap">
          <table className="tw-table">
            <thead>
              <tr>
                <th scope="col">Agent</th>
                <th scope="col">Done</th>
                <th scope="col">Open</th>
                <th scope="col">Runs</th>
                <th scope="col">Actions</th>
                <th scope="col">Msgs</th>
                <th scope="col">Comments</th>
                <th scope="col">Approvals</th>
                {!spectator ? (
                  <th scope="col" title="Reported model spend where available; otherwise the platform estimate">
                    Spend (mo)
                  </th>
                ) : null}
                <th scope="col">Last active</th>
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
                        <span>{a.name}</span> <span className="tw-muted">@{a.handle}</span>
                      </Link>
                    </td>
                    <td>{a.tasksCompleted}</td>
                    <td title={`backlog ${a.tasksOpen.backlog} · in progress ${a.tasksOpen.in_progress} · review ${a.tasksOpen.review}`}>{open}</td>
                    <td title={Object.entries(a.runs.byTrigger ?? {}).map(([k, n]) => `${k} ${n}`).join(' · ')}>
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
                            ? 'Model spend this month — reported where available; otherwise estimated'
                            : `$${spent.toFixed(2)} of $${budget.toFixed(2)} monthly budget (reported where available; otherwise estimated)`
                        }
                      >
                        {formatUsd(spent)}
                        {budget !== null && budget !== undefined ? ` / ${formatUsd(budget)}` : ''}
                      </td>
                    ) : null}
                    <td>{timeAgo(a.lastActiveAt, now)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      <h2>Recent completions</h2>
      {data.recentCompletions.length === 0 ? (
        <p className="tw-muted">Nothing marked done in this range.</p>
      ) : (
        <ul className="tw-completions">
          {data.recentCompletions.map((c) => (
            <li key={c.taskId + c.ts}>
              <Link to={'/board?task=' + encodeURIComponent(c.taskId)}>{c.title}</Link> by @{c.byHandle}
              {c.byKind === 'user' ? ' (human)' : ''} <span className="tw-muted">{timeAgo(c.ts, now)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
