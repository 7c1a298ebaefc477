// The operator console at "/admin": a chunk of its own, loaded on the first
// visit, shown outside the main layout, in Korean whatever the UI language.
// What it shares with the rest of the page (the API client behind its reads,
// the user record, the brand) comes from the main chunk as properties, so the
// bundler keeps those modules there instead of splitting them into a chunk
// both would load.
import { useIsFetching, useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowLeft, LayoutDashboard, RefreshCw, Search } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { Link, useSearchParams } from 'react-router';
import type { AdminPage, AdminQueries } from '../api/admin-api';
import type { useMe as UseMe } from '../../../shared/session/session-queries';
import { ADMIN_TABS, changedParams, formatAdminCount, formatSeoulTime, readAdminParams, SEARCH_MAX, type AdminView } from '../model/admin-format';
import { AdminGate } from './admin-gate';
import { AdminOverviewPanel } from './admin-overview';
import { AdminOperations, AdminTeamTable, AdminUserTable } from './admin-tables';

export { AdminGate } from './admin-gate';
export { AdminOverviewPanel } from './admin-overview';
export { AdminOperations, AdminTeamTable, AdminUserTable } from './admin-tables';

const PERIODS = [
  [7, '최근 7일'],
  [30, '최근 30일'],
  [90, '최근 90일'],
] as const;

const ADMIN_KEYS = ['admin-overview', 'admin-teams', 'admin-users'];

export interface AdminConsoleProps {
  queries: AdminQueries;
  useMe: typeof UseMe;
  brand: ReactNode;
}

export default function AdminConsole({ queries, useMe, brand }: AdminConsoleProps) {
  const { adminAccessQuery, adminOverviewQuery, adminTeamsQuery, adminUsersQuery } = queries;
  const me = useMe();
  const user = me.data ?? null;
  const userId = user?.user?.id ?? '';
  const client = useQueryClient();
  const [search, setSearch] = useSearchParams();
  const params = readAdminParams(search);
  const accessEnabled = userId !== '' && user?.spectator !== true;
  const access = useQuery(adminAccessQuery(userId, accessEnabled));
  const allowed = access.data?.allowed === true && !access.isError;
  const overview = useQuery(adminOverviewQuery(userId, params.days, allowed));
  const teams = useQuery(adminTeamsQuery(userId, params.days, params.q, params.page, allowed && params.view === 'teams'));
  const users = useQuery(adminUsersQuery(userId, params.days, params.q, params.page, allowed && params.view === 'users'));
  const fetching = useIsFetching({ predicate: (q) => ADMIN_KEYS.includes(String(q.queryKey[0])) && q.queryKey[1] === userId }) > 0;

  const change = (next: Record<string, string>) => setSearch(changedParams(search, next));
  const refresh = () => {
    void access.refetch();
    void client.invalidateQueries({ predicate: (q) => ADMIN_KEYS.includes(String(q.queryKey[0])) && q.queryKey[1] === userId });
  };

  // "Loading" is a request under way without an answer: a disabled access query (a spectator) is no load.
  const loading = me.isPending || (accessEnabled && access.isPending);
  let content;
  if (loading) content = <AdminGate state="loading" />;
  else if (access.isError) content = <AdminGate state="error" retry={() => void access.refetch()} />;
  else if (!allowed) content = <AdminGate state="denied" />;
  else
    content = (
      <>
        <div className="tw-admin-heading">
          <div>
            <p className="tw-muted tw-small">Tidewren business</p>
            <h1>고객이 어떻게 쓰고 있나요?</h1>
            <p className="tw-muted">가입부터 팀의 첫 대화, AI 사용과 결제까지 한곳에서 확인하세요.</p>
          </div>
          <div role="group" aria-label="조회 기간" className="tw-admin-periods">
            {PERIODS.map(([days, label]) => (
              <button key={days} type="button" className="tw-btn" aria-pressed={params.days === days} onClick={() => change({ days: String(days), page: '1' })}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <nav aria-label="관리자 메뉴" className="tw-admin-tabs">
          {ADMIN_TABS.map(([view, label]) => (
            <button key={view} type="button" className="tw-admin-tab" aria-current={params.view === view ? 'page' : undefined} onClick={() => change({ view, q: '', page: '1' })}>
              {label}
            </button>
          ))}
        </nav>
        {overview.isPending ? (
          <AdminGate state="loading" />
        ) : overview.isError ? (
          <AdminGate state="error" retry={() => void overview.refetch()} />
        ) : (
          <>
            <p className="tw-admin-notes tw-muted tw-small">
              <span>{`한국시간 · 오늘 포함 ${params.days}일`}</span>
              <span>{`최근 집계 ${formatSeoulTime(overview.data.generatedAt)}`}</span>
              <span>전체 팀 · 운영자 전용</span>
            </p>
            {params.view === 'overview' ? <AdminOverviewPanel overview={overview.data} /> : null}
            {params.view === 'operations' ? <AdminOperations overview={overview.data} /> : null}
            {params.view === 'teams' ? (
              <TableSection view="teams" q={params.q} query={teams} onSearch={(q) => change({ q, page: '1' })} onPage={(page) => change({ page: String(page) })}>
                {(data) => <AdminTeamTable items={data.items} />}
              </TableSection>
            ) : null}
            {params.view === 'users' ? (
              <TableSection view="users" q={params.q} query={users} onSearch={(q) => change({ q, page: '1' })} onPage={(page) => change({ page: String(page) })}>
                {(data) => <AdminUserTable items={data.items} />}
              </TableSection>
            ) : null}
          </>
        )}
      </>
    );

  return (
    <div className="tw-admin" lang="ko" dir="ltr">
      <header className="tw-admin-header">
        <Link to="/" aria-label="Tidewren 채팅으로" className="tw-admin-brand">
          {brand}
        </Link>
        <span className="tw-admin-divider" aria-hidden="true" />
        <span className="tw-admin-title">
          <LayoutDashboard size={16} aria-hidden="true" />
          운영 관리
        </span>
        <span className="tw-admin-grow" />
        <Link to="/" className="tw-admin-back">
          <ArrowLeft size={15} aria-hidden="true" />
          채팅으로
        </Link>
        {allowed ? (
          <button type="button" className="tw-btn" disabled={fetching} onClick={refresh}>
            <RefreshCw size={15} aria-hidden="true" className={fetching ? 'tw-admin-spin' : undefined} />
            새로고침
          </button>
        ) : null}
      </header>
      <main className="tw-admin-main">{content}</main>
    </div>
  );
}

interface TableQuery<T> {
  data: AdminPage<T> | undefined;
  isPending: boolean;
  isError: boolean;
  refetch: () => Promise<unknown>;
}

function TableSection<T>({
  view,
  q,
  query,
  onSearch,
  onPage,
  children,
}: {
  view: Extract<AdminView, 'teams' | 'users'>;
  q: string;
  query: TableQuery<T>;
  onSearch: (q: string) => void;
  onPage: (page: number) => void;
  children: (data: AdminPage<T>) => ReactNode;
}) {
  const [text, setText] = useState(q);
  useEffect(() => setText(q), [q]);
  const teams = view === 'teams';
  const data = query.data;
  return (
    <section className="tw-admin-panel" aria-labelledby="admin-table-title">
      <h2 id="admin-table-title">{teams ? '고객·팀 사용량' : '가입 고객'}</h2>
      <p className="tw-muted tw-small">{teams ? '모든 팀 · 메시지·활성·사용액은 선택한 기간 기준' : '전체 가입 고객 · 최근 활동은 선택한 기간 중 사람 메시지 기준'}</p>
      <form
        role="search"
        className="tw-admin-search"
        onSubmit={(e) => {
          e.preventDefault();
          onSearch(text.trim());
        }}
      >
        <label htmlFor="admin-search" className="tw-sr-only">
          고객 검색
        </label>
        <input id="admin-search" type="search" maxLength={SEARCH_MAX} value={text} placeholder={teams ? '팀·고객 이름·이메일' : '고객 이름·이메일'} onChange={(e) => setText(e.target.value)} />
        <button type="submit" className="tw-btn" aria-label="검색">
          <Search size={15} aria-hidden="true" />
        </button>
      </form>
      {query.isPending ? (
        <AdminGate state="loading" />
      ) : query.isError || !data ? (
        <AdminGate state="error" retry={() => void query.refetch()} />
      ) : (
        <>
          <div className="tw-admin-table-wrap">{children(data)}</div>
          <div className="tw-admin-pager">
            <span>{`전체 ${formatAdminCount(data.total)}건 · ${data.page}페이지`}</span>
            <button type="button" className="tw-btn" disabled={data.page <= 1} onClick={() => onPage(data.page - 1)}>
              이전
            </button>
            <button type="button" className="tw-btn" disabled={data.page * data.pageSize >= data.total} onClick={() => onPage(data.page + 1)}>
              다음
            </button>
          </div>
        </>
      )}
    </section>
  );
}
