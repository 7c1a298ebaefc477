import type { AdminOverview, AdminTeamRow, AdminUserRow } from '../../../../../protocol/src/admin';
import { formatAdminCount, formatAdminUsd, formatSeoulTime, mailFailureText, mailStatus, MAIL_ATTEMPTS, SUBSCRIPTION_LABELS } from '../model/admin-format';
import { Panel, Stat } from './admin-overview';

const c = formatAdminCount;

function Empty({ columns }: { columns: number }) {
  return (
    <tr>
      <td colSpan={columns} className="tw-muted">
        조회 결과가 없습니다.
      </td>
    </tr>
  );
}

export function AdminTeamTable({ items }: { items: readonly AdminTeamRow[] }) {
  return (
    <table className="tw-admin-table">
      <thead>
        <tr>
          {['팀·고객', '생성일 (KST)', '사람 / 활성', '봇', '메시지', '토큰 입력 / 출력', '사용 청구액', '가용 크레딧', '구독'].map((h) => (
            <th key={h} scope="col">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {items.length === 0 ? <Empty columns={9} /> : null}
        {items.map((row) => (
          <tr key={row.id}>
            <td>
              <div>{row.name}</div>
              <div className="tw-muted tw-small">
                {row.ownerName || '삭제된 계정'} · {row.ownerEmail || '—'}
              </div>
            </td>
            <td>{formatSeoulTime(row.createdAt)}</td>
            <td>
              {c(row.people)} / {c(row.activePeople)}
            </td>
            <td>{c(row.bots)}</td>
            <td>{c(row.messages)}</td>
            <td>
              {c(row.inputTokens)} / {c(row.outputTokens)}
            </td>
            <td>{formatAdminUsd(row.spendMicro)}</td>
            <td>{formatAdminUsd(row.balanceMicro)}</td>
            <td>
              <span className={row.subscription === 'past_due' ? 'tw-admin-badge warn' : 'tw-admin-badge'}>{SUBSCRIPTION_LABELS[row.subscription] ?? ''}</span>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function AdminUserTable({ items }: { items: readonly AdminUserRow[] }) {
  return (
    <table className="tw-admin-table">
      <thead>
        <tr>
          {['고객', '이메일 인증', '가입일 (KST)', '소속 팀', '최근 메시지 (KST)'].map((h) => (
            <th key={h} scope="col">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {items.length === 0 ? <Empty columns={5} /> : null}
        {items.map((row) => (
          <tr key={row.id}>
            <td>
              <div>{row.name}</div>
              <div className="tw-muted tw-small">{row.email}</div>
            </td>
            <td>{row.verified ? <span className="tw-admin-badge">인증 완료</span> : <span className="tw-admin-badge warn">미인증</span>}</td>
            <td>{formatSeoulTime(row.createdAt)}</td>
            <td>{c(row.teams)}</td>
            <td>{formatSeoulTime(row.lastActiveAt)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function AdminOperations({ overview }: { overview: AdminOverview }) {
  const t = overview.totals;
  const mail = overview.mail;
  return (
    <div className="tw-admin-panels">
      {!overview.billingEnabled ? (
        <p className="tw-admin-note" role="status">
          현재 팀 과금이 비활성 상태입니다. 아래에는 저장된 구독·원장 기록만 표시합니다.
        </p>
      ) : null}
      <Panel title="구독 상태" line="현재 저장된 팀 구독">
        <Stat label="구독 중" value={c(overview.subscriptions.active)} />
        <Stat label="결제 연체" value={c(overview.subscriptions.pastDue)} />
        <Stat label="구독 종료" value={c(overview.subscriptions.ended)} />
      </Panel>
      <Panel title="크레딧과 사용 청구" line={`최근 ${overview.days}일 · USD`}>
        <Stat label="충전 크레딧" value={formatAdminUsd(t.topupMicro)} />
        <Stat label="토큰 사용 청구" value={formatAdminUsd(t.tokenSpendMicro)} />
        <Stat label="컴퓨트·디스크 청구" value={formatAdminUsd(t.computeSpendMicro)} />
        <p className="tw-muted tw-small">원장 기준이며 실제 매출·순이익이 아닙니다. 무료 지급 크레딧은 충전액에 포함하지 않습니다.</p>
      </Panel>
      <Panel title="가입·결제 알림 메일" line={overview.mailConfigured ? '수신처·메일 서비스 설정됨' : '메일 설정 확인 필요'}>
        <Stat label="발송 대기·재시도" value={c(mail.pending)} />
        <Stat label="발송 완료" value={c(mail.sent)} />
        <Stat label="확인 필요한 실패" value={c(mail.failed)} />
        <p className="tw-muted tw-small">가입 알림은 지정 운영자에게, 결제 안내는 인증된 팀 관리자에게 전송합니다. 완료는 메일 서비스 접수 기준입니다.</p>
      </Panel>
      <Panel title="최근 가입·결제 알림" line="최근 20건 · 메일 실패가 가입이나 결제 처리를 막지 않습니다.">
        <table className="tw-admin-table">
          <thead>
            <tr>
              {['대상 고객 · 수신처', '생성 시각 (KST)', '전송 상태', '시도', '최근 전송 결과'].map((h) => (
                <th key={h} scope="col">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {mail.recent.length === 0 ? <Empty columns={5} /> : null}
            {mail.recent.map((m) => {
              const status = mailStatus(m);
              return (
                <tr key={m.id}>
                  <td>
                    <div>{m.name}</div>
                    <div className="tw-muted tw-small">{m.recipient || m.email}</div>
                    <div className="tw-muted tw-small">
                      {m.kind === 'billing' ? '결제 안내' : '운영자 가입 알림'}
                      {m.subject ? ` · ${m.subject}` : ''}
                    </div>
                  </td>
                  <td>{formatSeoulTime(m.createdAt)}</td>
                  <td>
                    <span className={status.warn ? 'tw-admin-badge warn' : 'tw-admin-badge'}>{status.text}</span>
                  </td>
                  <td>
                    {m.attempts} / {MAIL_ATTEMPTS}
                  </td>
                  <td>{m.sentAt ? formatSeoulTime(m.sentAt) : mailFailureText(m.lastError)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </Panel>
    </div>
  );
}
