import { Activity, Bot, MessageSquare, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import type { AdminOverview } from '../../../../../protocol/src/admin';
import { chartBars, formatAdminCount, formatAdminUsd, formatShare } from '../model/admin-format';

function Figure({ label, value, note }: { label: string; value: string; note: string }) {
  return (
    <div className="tw-admin-figure">
      <div className="tw-muted tw-small">{label}</div>
      <div className="tw-admin-figure-value">{value}</div>
      <div className="tw-muted tw-small">{note}</div>
    </div>
  );
}

export function Panel({ title, line, icon, children }: { title: string; line?: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <section className="tw-admin-panel" aria-label={title}>
      <h2>
        {icon}
        {title}
      </h2>
      {line ? <p className="tw-muted tw-small">{line}</p> : null}
      {children}
    </section>
  );
}

export function Stat({ label, value }: { label: string; value: string }) {
  return (
    <div className="tw-admin-stat">
      <span className="tw-muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

/** A bar per day in an SVG of 620 × 164. */
export function DailyBarChart({ days, label }: { days: readonly { date: string; value: number }[]; label: string }) {
  const { bars, max } = chartBars(days);
  return (
    <svg viewBox="0 0 620 164" role="img" aria-label={label} className="tw-admin-chart">
      <line x1={10} y1={130} x2={610} y2={130} className="tw-admin-chart-base" />
      {bars.map((b, i) => (
        <g key={i}>
          <rect x={b.x} y={b.y} width={b.width} height={b.height} rx={b.radius} className="tw-admin-chart-bar">
            <title>{b.tooltip}</title>
          </rect>
          {b.label !== null ? (
            <text x={b.x + b.width / 2} y={151} textAnchor="middle" className="tw-admin-chart-label">
              {b.label}
            </text>
          ) : null}
        </g>
      ))}
      <text x={610} y={14} textAnchor="end" className="tw-admin-chart-label">
        {'최대 ' + formatAdminCount(max)}
      </text>
    </svg>
  );
}

export function AdminOverviewPanel({ overview }: { overview: AdminOverview }) {
  const t = overview.totals;
  const c = formatAdminCount;
  return (
    <div className="tw-admin-overview">
      <div className="tw-admin-figures">
        <Figure label="전체 고객" value={c(t.users)} note="누적 가입 계정" />
        <Figure label="신규 가입" value={c(t.newUsers)} note={`최근 ${overview.days}일`} />
        <Figure label="활성 고객" value={c(t.activeUsers)} note="기간 중 메시지를 보낸 사람" />
        <Figure label="활성 팀" value={c(t.activeTeams)} note={`전체 ${c(t.teams)}개 팀`} />
        <Figure label="사람 메시지" value={c(t.humanMessages)} note={`봇 메시지 ${c(t.botMessages)}건 별도`} />
        <Figure label="AI 사용 청구액" value={formatAdminUsd(t.tokenSpendMicro + t.computeSpendMicro)} note="토큰·컴퓨트·디스크 원장 합계" />
      </div>
      <div className="tw-admin-panels">
        <Panel title="가입 추이" line="날짜별 새 계정 수" icon={<Users size={15} aria-hidden="true" />}>
          <DailyBarChart days={overview.series.map((d) => ({ date: d.date, value: d.signups }))} label="날짜별 가입 추이" />
        </Panel>
        <Panel title="대화 추이" line="삭제되지 않은 사람 메시지 수" icon={<MessageSquare size={15} aria-hidden="true" />}>
          <DailyBarChart days={overview.series.map((d) => ({ date: d.date, value: d.humanMessages }))} label="날짜별 사람 메시지 추이" />
        </Panel>
        <Panel title="가입에서 팀의 첫 대화까지" icon={<Activity size={15} aria-hidden="true" />}>
          <Stat label="이메일 인증" value={`${c(t.verifiedUsers)}명 · ${formatShare(t.verifiedUsers, t.users)}`} />
          <Stat label="함께 대화한 팀" value={`${c(t.activatedTeams)}개 · ${formatShare(t.activatedTeams, t.teams)}`} />
          <p className="tw-muted tw-small">함께 대화한 팀은 사람이 2명 이상이고, 사람 메시지가 있는 팀입니다. 두 지표는 누적 기준입니다.</p>
        </Panel>
        <Panel title="AI와 컴퓨팅" line="현재 등록 상태" icon={<Bot size={15} aria-hidden="true" />}>
          <Stat label="연결된 봇" value={c(t.agents)} />
          <Stat label="자체 봇" value={c(t.bots)} />
          <Stat label="실행·시작 중 컴퓨터" value={`${c(t.runningWorkspaces)} / ${c(t.botWorkspaces)}`} />
          <p className="tw-muted tw-small">봇은 사람 좌석 수와 구분해서 표시합니다.</p>
        </Panel>
        <Panel title="기록된 토큰 사용량" line={`최근 ${overview.days}일`}>
          <Stat label="입력 토큰" value={c(t.inputTokens)} />
          <Stat label="출력 토큰" value={c(t.outputTokens)} />
          <Stat label="캐시 입력" value={c(t.cachedInputTokens)} />
          <p className="tw-muted tw-small">{`수집된 모델 사용 기록 기준 · 추정 기록 ${c(t.estimatedEvents)}건. 전체 청구액과 집계 범위가 다를 수 있습니다.`}</p>
        </Panel>
      </div>
    </div>
  );
}
