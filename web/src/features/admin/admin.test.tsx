import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useLocation } from 'react-router';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { AdminOverview } from '../../../../protocol/src/admin';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { AdminRoute } from './admin-route';
import { adminQueryString } from './api/admin-api';
import { chartBars, formatAdminCount, formatAdminUsd, formatSeoulTime, formatShare, mailFailureText, mailStatus, readAdminParams } from './model/admin-format';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

describe('the console URL state', () => {
  it.each([
    ['days=14&view=x&page=0&q=%20abc%20', { days: 30, view: 'overview', page: 1, q: 'abc' }],
    ['days=7&view=teams&page=10000', { days: 7, view: 'teams', page: 10000, q: '' }],
    ['days=90&view=operations&page=10001', { days: 90, view: 'operations', page: 1, q: '' }],
    ['view=users&page=012', { days: 30, view: 'users', page: 1, q: '' }],
    ['', { days: 30, view: 'overview', page: 1, q: '' }],
  ])('%s', (query, params) => {
    expect(readAdminParams(new URLSearchParams(query))).toEqual(params);
  });

  it('cuts a long search to 100 code points', () => {
    expect(readAdminParams(new URLSearchParams({ q: 'x'.repeat(150) })).q).toHaveLength(100);
    expect(Array.from(readAdminParams(new URLSearchParams({ q: '😀'.repeat(120) })).q)).toHaveLength(100);
  });

  it('sends days, q and page in that order, an empty q included', () => {
    expect(adminQueryString(7, '', 1)).toBe('days=7&q=&page=1');
    expect(adminQueryString(30, 'a b&c', 2)).toBe('days=30&q=a+b%26c&page=2');
  });
});

describe('console formats', () => {
  it.each([
    [5000, '<$0.01'],
    [0, '$0.00'],
    [-5, '$0.00'],
    [1_234_500_000, '$1,234.50'],
    [Number.NaN, '$0.00'],
  ])('formatAdminUsd %d = %s', (micro, text) => {
    expect(formatAdminUsd(micro)).toBe(text);
  });

  it.each([
    [1234567, '1,234,567'],
    [-3, '0'],
    [Number.NaN, '0'],
  ])('formatAdminCount %d = %s', (n, text) => {
    expect(formatAdminCount(n)).toBe(text);
  });

  it.each([
    [1, 0, '—'],
    [7, 3, '100%'],
    [1, 8, '13%'],
    [1, 3, '33%'],
  ])('formatShare %d of %d = %s', (part, whole, text) => {
    expect(formatShare(part, whole)).toBe(text);
  });

  it('writes times in Seoul', () => {
    expect(formatSeoulTime('2025-05-10T15:30:00.000Z')).toMatch(/05\. 11\. 00:30/);
    expect(formatSeoulTime('')).toBe('—');
    expect(formatSeoulTime('nope')).toBe('—');
  });

  it.each([
    ['recipient_changed', '관리자 권한 또는 수신 이메일 변경으로 중단'],
    ['delivery_uncertain', '이전 전송 결과 확인 필요'],
    ['mail_timeout', '메일 서비스 응답 지연'],
    ['mail_response_invalid', '메일 서비스 응답 확인 필요'],
    ['mail_http_503', '메일 서비스 오류 (503)'],
    ['socket_closed', '메일 서비스 연결 실패'],
    [undefined, '전송 대기'],
  ])('mail failure %s', (code, text) => {
    expect(mailFailureText(code)).toBe(text);
  });

  it.each([
    [{ sentAt: '2025-05-10T00:00:00Z', attempts: 1 }, '발송 완료', false],
    [{ attempts: 6, lastError: 'mail_http_503' }, '확인 필요', true],
    [{ attempts: 2, lastError: 'mail_timeout' }, '재시도 대기', true],
    [{ attempts: 0 }, '대기', true],
  ])('mail status %o', (mail, text, warn) => {
    expect(mailStatus(mail)).toEqual({ text, warn });
  });

  it('lays the bars out in the 620 × 164 box, labelling every k-th day', () => {
    const days = Array.from({ length: 30 }, (_, i) => ({ date: `2025-05-${String(i + 1).padStart(2, '0')}`, value: i === 4 ? 10 : 5 }));
    const { bars, max } = chartBars(days);
    expect(max).toBe(10);
    expect(bars[0]).toMatchObject({ x: 11, width: 18, radius: 3, label: '05-01', tooltip: '2025-05-01: 5' });
    expect(bars[4]!.height).toBe(110);
    expect(bars[4]!.y).toBe(20);
    expect(bars.filter((b) => b.label !== null).map((b) => b.label)).toEqual(['05-01', '05-06', '05-11', '05-16', '05-21', '05-26']);
    expect(chartBars([{ date: '2025-05-01', value: 0 }]).max).toBe(0);
  });
});

const OVERVIEW: AdminOverview = {
  days: 30,
  generatedAt: '2025-05-10T03:00:00.000Z',
  billingEnabled: false,
  mailConfigured: true,
  totals: {
    users: 120, newUsers: 14, activeUsers: 40, teams: 9, activeTeams: 5, humanMessages: 1500, botMessages: 300, verifiedUsers: 100, activatedTeams: 4,
    agents: 6, bots: 3, runningWorkspaces: 1, botWorkspaces: 2, inputTokens: 5000, outputTokens: 2000, cachedInputTokens: 100, estimatedEvents: 3,
    tokenSpendMicro: 1_000_000, computeSpendMicro: 500_000, topupMicro: 20_000_000,
  },
  series: [{ date: '2025-05-09', signups: 2, humanMessages: 30 }, { date: '2025-05-10', signups: 1, humanMessages: 20 }],
  subscriptions: { active: 3, pastDue: 1, ended: 1 },
  mail: { pending: 1, sent: 4, failed: 1, recent: [{ id: 'm1', name: 'Harbor', email: 'a@x.example', kind: 'billing', subject: 'Payment failed', createdAt: '2025-05-10T00:00:00Z', attempts: 6, lastError: 'mail_http_503' }] },
};

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

function mount(path: string, me: unknown = ME) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me);
  renderWithProviders(
    <>
      <AdminRoute />
      <Where />
    </>,
    { client: qc, path },
  );
  return qc;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('AdminConsole', () => {
  // The console is a chunk of its own: load it once before the screens are drawn.
  beforeAll(async () => {
    await import('./components/admin-console');
  }, 60_000);

  it('refuses a user who is no operator (a 404) and never asks for a spectator', async () => {
    const { requests } = stubServer({ 'GET /admin/access': { status: 404, body: { error: 'not_found' } } });
    mount('/admin');
    expect(await screen.findByRole('heading', { name: '운영 관리자 권한이 필요합니다' })).toBeTruthy();
    expect(screen.getByRole('link', { name: '로그인' }).getAttribute('href')).toBe('/login?next=%2Fadmin');
    expect(screen.queryByRole('button', { name: /새로고침/ })).toBeNull();
    expect(requests.map((r) => r.path)).toEqual(['/admin/access']);
    cleanup();
    const spectator = stubServer({});
    mount('/admin', { ...ME, spectator: true });
    expect(await screen.findByRole('heading', { name: '운영 관리자 권한이 필요합니다' })).toBeTruthy();
    expect(spectator.requests).toHaveLength(0);
  });

  it('shows the error gate when access fails otherwise, and retries', async () => {
    let fail = true;
    stubServer({ 'GET /admin/access': () => (fail ? { status: 500, body: { error: 'boom' } } : { body: { allowed: false } }) });
    mount('/admin');
    expect(await screen.findByRole('heading', { name: '운영 현황을 불러올 수 없습니다' })).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(await screen.findByRole('heading', { name: '운영 관리자 권한이 필요합니다' })).toBeTruthy();
  });

  it('shows the overview to an operator, and moves between tabs, periods, search and pages through the URL', async () => {
    const { requests } = stubServer({
      'GET /admin/access': { body: { allowed: true } },
      'GET /admin/overview': { body: OVERVIEW },
      'GET /admin/customers': {
        body: { items: [{ id: 't1', name: 'Harbor', createdAt: '2025-05-01T00:00:00Z', people: 3, activePeople: 2, bots: 1, messages: 40, inputTokens: 10, outputTokens: 5, spendMicro: 5000, balanceMicro: 2_000_000, subscription: 'past_due' }], page: 1, pageSize: 25, total: 30 },
      },
    });
    mount('/admin');
    expect(await screen.findByRole('heading', { name: '고객이 어떻게 쓰고 있나요?' })).toBeTruthy();
    expect(await screen.findByText('전체 고객')).toBeTruthy();
    expect(screen.getByText('120')).toBeTruthy();
    expect(screen.getByText('$1.50')).toBeTruthy();
    expect(screen.getByRole('img', { name: '날짜별 가입 추이' })).toBeTruthy();
    expect(screen.getByText('한국시간 · 오늘 포함 30일')).toBeTruthy();
    const tabs = screen.getByRole('navigation', { name: '관리자 메뉴' });
    expect(within(tabs).getByRole('button', { name: '사업 현황' }).getAttribute('aria-current')).toBe('page');

    fireEvent.click(screen.getByRole('button', { name: '최근 7일' }));
    expect(screen.getByTestId('where').textContent).toBe('/admin?days=7&page=1');
    await waitFor(() => expect(requests.some((r) => r.path === '/admin/overview')).toBe(true));

    fireEvent.click(within(tabs).getByRole('button', { name: '고객·팀 사용량' }));
    expect(screen.getByTestId('where').textContent).toBe('/admin?days=7&page=1&view=teams');
    const table = await screen.findByRole('table');
    expect(within(table).getByText('결제 연체').className).toContain('warn');
    expect(within(table).getByText('<$0.01')).toBeTruthy();
    expect(within(table).getByText(/삭제된 계정 · —/)).toBeTruthy();
    expect(screen.getByText('전체 30건 · 1페이지')).toBeTruthy();
    expect((screen.getByRole('button', { name: '이전' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '다음' }));
    expect(screen.getByTestId('where').textContent).toBe('/admin?days=7&page=2&view=teams');

    fireEvent.change(screen.getByRole('searchbox', { name: '고객 검색' }), { target: { value: '  harbor ' } });
    fireEvent.click(screen.getByRole('button', { name: '검색' }));
    expect(screen.getByTestId('where').textContent).toBe('/admin?days=7&page=1&view=teams&q=harbor');

    fireEvent.click(within(tabs).getByRole('button', { name: '결제·알림' }));
    expect(screen.getByTestId('where').textContent).toBe('/admin?days=7&page=1&view=operations');
    expect(await screen.findByText('현재 팀 과금이 비활성 상태입니다. 아래에는 저장된 구독·원장 기록만 표시합니다.')).toBeTruthy();
    expect(screen.getByText('확인 필요')).toBeTruthy();
    expect(screen.getByText('메일 서비스 오류 (503)')).toBeTruthy();
    expect(screen.getByText('6 / 6')).toBeTruthy();
    expect(requests.filter((r) => r.path === '/admin/customers').map((r) => r.path)).not.toHaveLength(0);
  });

  it('hides every view behind the error gate when the overview fails', async () => {
    stubServer({ 'GET /admin/access': { body: { allowed: true } }, 'GET /admin/overview': { status: 500, body: { error: 'boom' } } });
    mount('/admin?view=teams');
    expect(await screen.findByRole('heading', { name: '운영 현황을 불러올 수 없습니다' })).toBeTruthy();
    expect(screen.queryByRole('table')).toBeNull();
  });
});
