import { QueryClient } from '@tanstack/react-query';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BillingStatus } from '../../../../protocol/src/billing';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { setHost, browserHost, type Host } from '../../host/host';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { loadLocale } from '../../shared/i18n/load-locale';
import { TranslationNotice } from '../previews';
import { BillingBanner } from './components/billing-banner';
import { BillingPage, CHECKOUT_POLL_FOR_MS, CHECKOUT_POLL_MS } from './components/billing-page';
import { applyBillingEvent } from './live/billing-live';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const DAY = 86_400_000;

function billing(chat: Partial<BillingStatus['chat']> = {}, extra: Partial<BillingStatus> = {}): BillingStatus {
  return {
    chat: {
      state: 'active',
      canChange: true,
      canManage: true,
      seats: 3,
      seatPriceMicro: 8_000_000,
      trialEndsAt: null,
      renewsAt: '2025-06-01T00:00:00.000Z',
      cancelAtPeriodEnd: false,
      ...chat,
    },
    credit: { includedMicro: 15_000_000, includedExpiresAt: '2025-06-01T00:00:00.000Z', balanceMicro: 2_500_000, perSeatMicro: 5_000_000 },
    bots: { trialEndsAt: null, trialGrantMicro: 10_000_000 },
    ...extra,
  };
}

const MEMBER = { ...ME, workspaces: [{ ...ME.workspaces[0], role: 'member' }] };
const PAYMENTS = {
  items: [
    { id: 'p1', kind: 'subscription', paidAt: '2025-05-01T10:00:00.000Z', amountMicro: 24_000_000, receiptUrl: 'https://receipts.tidewren.example/pay/receipt/p1' },
    { id: 'p2', kind: 'topup', paidAt: '2025-04-20T10:00:00.000Z', amountMicro: 5_000_000, receiptUrl: 'https://receipts.tidewren.example:8443/pay/receipt/p2' },
  ],
  nextCursor: 'c2',
};

function mount(node: ReactNode, { me = ME as unknown, path = '/settings/billing' } = {}) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me);
  renderWithProviders(node, { client: qc, path });
  return qc;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHost(browserHost);
  localStorage.clear();
  resetLanguageStateForTesting();
});

describe('BillingBanner', () => {
  it.each([
    ['a trial ending in 3 days warns', billing({ state: 'trialing', trialEndsAt: new Date(Date.now() + 3 * DAY - 1000).toISOString() }), 'Your free trial ends in 3 days.', 'tone-warn'],
    ['a trial ending tomorrow', billing({ state: 'trialing', trialEndsAt: new Date(Date.now() + DAY - 1000).toISOString() }), 'Your free trial ends in 1 day.', 'tone-bad'],
    ['a trial ending today', billing({ state: 'trialing', trialEndsAt: new Date(Date.now() - 1000).toISOString() }), 'Your free trial ends today.', 'tone-bad'],
    ['a failed payment', billing({ state: 'past_due' }), 'Your last payment failed. Update your card.', 'tone-warn'],
    ['a read-only team', billing({ state: 'expired' }), 'This team is read-only until someone subscribes.', 'tone-bad'],
  ])('%s', async (_name, answer, text, tone) => {
    stubServer({ 'GET /billing/status': { body: answer } });
    mount(<BillingBanner />);
    const banner = await screen.findByRole('status');
    expect(banner.textContent).toContain(text);
    expect(banner.className).toContain(tone);
    expect(within(banner).getByRole('link', { name: 'Billing' }).getAttribute('href')).toBe('/settings/billing');
  });

  it('shows nothing with billing off, for an active team, or to a spectator', async () => {
    const settled = (qc: QueryClient) => waitFor(() => expect(qc.getQueryState(['billing', 'W1'])?.status).toBe('success'));
    stubServer({ 'GET /billing/status': { status: 404, body: { error: 'billing_disabled' } } });
    let qc = mount(<BillingBanner />);
    await settled(qc);
    expect(qc.getQueryData(['billing', 'W1'])).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
    cleanup();
    stubServer({ 'GET /billing/status': { body: billing({ state: 'active' }) } });
    qc = mount(<BillingBanner />);
    await settled(qc);
    expect(screen.queryByRole('status')).toBeNull();
    cleanup();
    stubServer({ 'GET /billing/status': { body: billing({ state: 'expired' }) } });
    qc = mount(<BillingBanner />, { me: { ...ME, spectator: true } });
    await settled(qc);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('BillingPage', () => {
  it('shows the plan, credit and payments, with an invoice link only for a clean receipt address', async () => {
    const { requests } = stubServer({ 'GET /billing/status': { body: billing() }, 'GET /billing/history': { body: PAYMENTS } });
    mount(<BillingPage />);
    expect(await screen.findByText('Tidewren Team')).toBeTruthy();
    expect(screen.getByText('Active')).toBeTruthy();
    expect(screen.getByText('$8.00')).toBeTruthy();
    expect(screen.getByTestId('billing-total').textContent).toBe('$17.50');
    expect(screen.getByText('Renews')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Manage billing' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Subscribe' })).toBeNull();
    const history = await screen.findByRole('region', { name: 'Payment history' });
    await within(history).findByText('Team subscription');
    const invoices = within(history).getAllByRole('link', { name: 'Invoice' });
    expect(invoices).toHaveLength(1);
    expect(invoices[0]!.getAttribute('href')).toBe(PAYMENTS.items[0]!.receiptUrl);
    expect(invoices[0]!.getAttribute('target')).toBe('_blank');
    expect(invoices[0]!.getAttribute('rel')).toContain('noreferrer');
    expect(within(history).getByText('Credit top-up')).toBeTruthy();
    expect(within(history).getByText('$24.00 USD')).toBeTruthy();
    fireEvent.click(within(history).getByRole('button', { name: 'More payments' }));
    await waitFor(() => expect(requests.filter((r) => r.path === '/billing/history')).toHaveLength(2));
    // The second page is asked for after the first page's last payment.
    expect(requests.filter((r) => r.path === '/billing/history').map((r) => r.query)).toEqual([{ teamId: 'W1' }, { teamId: 'W1', cursor: 'c2' }]);
  });

  it('without the right to change billing: no actions, disabled top-ups, no history, and the admins-only note', async () => {
    const { requests } = stubServer({ 'GET /billing/status': { body: billing({ state: 'trialing', canChange: false, canManage: false, trialEndsAt: new Date(Date.now() + 10 * DAY).toISOString() }) } });
    mount(<BillingPage />, { me: MEMBER });
    await screen.findByText('Only team admins can manage payments and view billing history.');
    for (const name of ['Subscribe', "Start now and get this month's AI credit today", 'Manage billing']) expect(screen.queryByRole('button', { name })).toBeNull();
    for (const pack of [5, 10, 20]) expect((screen.getByRole('button', { name: `Top up $${pack}` }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('region', { name: 'Payment history' })).toBeNull();
    expect(requests.some((r) => r.path === '/billing/history')).toBe(false);
  });

  it('says billing is off on a 404 and offers a retry after other failures', async () => {
    stubServer({ 'GET /billing/status': { status: 404, body: { error: 'billing_disabled' } } });
    mount(<BillingPage />);
    expect(await screen.findByText('Billing is not enabled on this server.')).toBeTruthy();
    cleanup();
    let fail = true;
    stubServer({ 'GET /billing/status': () => (fail ? { status: 500, body: { error: 'boom' } } : { body: billing() }) });
    mount(<BillingPage />);
    expect((await screen.findByRole('alert')).textContent).toBe('Billing details could not be loaded.');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Tidewren Team')).toBeTruthy();
  });

  it('subscribes through the host, one action at a time, and shows a failed action under its section', async () => {
    let answer: { status?: number; body: unknown } = { body: { url: 'https://pay.example.com/checkout/1' } };
    let release: () => void = () => {};
    const { requests } = stubServer({
      'GET /billing/status': { body: billing({ state: 'trialing', canManage: false, trialEndsAt: new Date(Date.now() + 10 * DAY).toISOString() }) },
      'GET /billing/history': { body: { items: [], nextCursor: null } },
      'POST /billing/checkout': () => new Promise((resolve) => (release = () => resolve(answer))),
      'POST /billing/topup': { status: 403, body: { error: 'forbidden' } },
    });
    const opened: string[] = [];
    setHost({ ...browserHost, openExternal: async (url: string) => (opened.push(url), true) } as Host);
    mount(<BillingPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Subscribe' }));
    expect(screen.getByRole('button', { name: 'Opening…' })).toBeTruthy();
    expect((screen.getByRole('button', { name: "Start now and get this month's AI credit today" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release());
    await waitFor(() => expect(opened).toEqual(['https://pay.example.com/checkout/1']));
    expect(requests.find((r) => r.path === '/billing/checkout')!.body).toEqual({ teamId: 'W1', startNow: false });
    expect(await screen.findByText('No payments yet.')).toBeTruthy();

    answer = { body: { url: 'javascript:alert(1)' } };
    fireEvent.click(screen.getByRole('button', { name: "Start now and get this month's AI credit today" }));
    await act(async () => release());
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong.');
    expect(opened).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Top up $10' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Only team admins can change billing.'));
    expect(requests.find((r) => r.path === '/billing/topup')!.body).toEqual({ teamId: 'W1', pack: 10 });
    const credit = screen.getByRole('region', { name: 'AI-employee credit' });
    expect(within(credit).getByRole('alert')).toBeTruthy();
  });

  it.each([
    ['en', 'Top up $5', 'The payment page could not be opened. Try again in a moment.', 'Top up $5'],
    ['ko', 'US$5 충전', '결제 페이지를 열 수 없습니다. 잠시 후 다시 시도하세요.', 'US$5 충전'],
  ])('in the shell, says (%s) that an address neither the shell nor the page could open was not opened', async (lang, button, text, after) => {
    setLanguagePreference(lang as 'en' | 'ko');
    stubServer({
      'GET /billing/status': { body: billing() },
      'GET /billing/history': { body: { items: [], nextCursor: null } },
      'POST /billing/topup': { body: { url: 'https://pay.example.com/t/1' } },
    });
    const tried: string[] = [];
    // The shell's web view stays on its own pages: a failed outside open has no in-page fallback.
    setHost({ ...browserHost, pageMayLeave: false, openExternal: async (url: string) => (tried.push(url), false) } as Host);
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    mount(<BillingPage />);
    fireEvent.click(await screen.findByRole('button', { name: button }));
    const credit = screen.getByRole('region', { name: lang === 'ko' ? 'AI 직원 크레딧' : 'AI-employee credit' });
    await waitFor(() => expect(within(credit).getByRole('alert').textContent).toBe(text));
    expect(tried).toEqual(['https://pay.example.com/t/1']);
    expect(assign).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: after }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('after a checkout polls status and history every 3 s for 30 s', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { requests } = stubServer({ 'GET /billing/status': { body: billing() }, 'GET /billing/history': { body: { items: [], nextCursor: null } } });
    mount(<BillingPage />, { path: '/settings/billing?checkout=success' });
    expect(await screen.findByText('Payment received. It can take a few seconds to show up here.')).toBeTruthy();
    await screen.findByText('No payments yet.');
    const count = (path: string) => requests.filter((r) => r.path === path).length;
    const before = count('/billing/status');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECKOUT_POLL_MS * 3 + 100);
    });
    expect(count('/billing/status') - before).toBe(3);
    expect(count('/billing/history')).toBeGreaterThanOrEqual(4);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECKOUT_POLL_FOR_MS);
    });
    const settled = count('/billing/status');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECKOUT_POLL_MS * 4);
    });
    expect(count('/billing/status')).toBe(settled);
  });

  it('says when a checkout was cancelled, and does not poll', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { requests } = stubServer({ 'GET /billing/status': { body: billing() }, 'GET /billing/history': { body: { items: [], nextCursor: null } } });
    mount(<BillingPage />, { path: '/settings/billing?checkout=cancel' });
    expect(await screen.findByText('Checkout was cancelled.')).toBeTruthy();
    await screen.findByText('Tidewren Team');
    const before = requests.length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(CHECKOUT_POLL_MS * 3);
    });
    expect(requests.length).toBe(before);
  });

  // The trial row and the AI-employee week are whole sentences for today, one day, several days and an unknown end.
  it.each([
    ['en', 0, '· 0 days left', 'The free AI-employee week ends today. Starter credit: $10.00.'],
    ['en', 1, '· 1 day left', 'The free AI-employee week ends in 1 day. Starter credit: $10.00.'],
    ['en', 5, '· 5 days left', 'The free AI-employee week ends in 5 days. Starter credit: $10.00.'],
    ['de', 1, '· Noch 1 Tag', 'Die kostenlose KI-Mitarbeiter-Woche endet in 1 Tag. Startguthaben: $10.00.'],
    ['fr', 2, '· 2 jours restants', 'La semaine gratuite des employés IA se termine dans 2 jours. Crédit de départ : $10.00.'],
    ['ru', 2, '· Осталось 2 дня', 'Бесплатная неделя ИИ-сотрудников закончится через 2 дня. Стартовый кредит: $10.00.'],
  ] as const)('%s: a trial with %d days left', async (lang, days, row, week) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    const ends = new Date(Date.now() + days * DAY - 60_000).toISOString();
    stubServer({ 'GET /billing/status': { body: billing({ state: 'trialing', trialEndsAt: ends }, { bots: { trialEndsAt: ends, trialGrantMicro: 10_000_000 } }) }, 'GET /billing/history': { body: { items: [], nextCursor: null } } });
    mount(<BillingPage />);
    const trialRow = await screen.findByText((_, el) => el?.tagName === 'DD' && el.textContent!.endsWith(row));
    expect(trialRow).toBeTruthy();
    expect(screen.getByText((_, el) => el?.tagName === 'P' && el.textContent === week)).toBeTruthy();
  });

  // The seats are counted in the form the number takes, never a number before one fixed word ("1 people").
  it.each([
    ['en', 1, '1 person'],
    ['en', 3, '3 people'],
    ['de', 1, '1 Person'],
    ['ru', 2, '2 человека'],
    ['ru', 5, '5 человек'],
    ['pl', 3, '3 osoby'],
    ['pl', 12, '12 osób'],
  ] as const)('%s: %d seats read %s', async (lang, seats, text) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    stubServer({ 'GET /billing/status': { body: billing({ seats }) }, 'GET /billing/history': { body: { items: [], nextCursor: null } } });
    mount(<BillingPage />);
    expect(await screen.findByText((_, el) => el?.tagName === 'DD' && el.textContent === text)).toBeTruthy();
  });

  it('reads in Korean under the Korean UI', async () => {
    setLanguagePreference('ko');
    stubServer({ 'GET /billing/status': { body: billing({ state: 'past_due' }) }, 'GET /billing/history': { body: { items: [], nextCursor: null } } });
    mount(<BillingPage />);
    expect(await screen.findByRole('heading', { name: '결제' })).toBeTruthy();
    expect(await screen.findByText('결제 실패')).toBeTruthy();
    expect(screen.getByRole('button', { name: '결제 관리' })).toBeTruthy();
  });
});

describe('team credit in the translation notice', () => {
  it('shows the credit with top-ups for admins and the admins-only line for others', async () => {
    stubServer({ 'GET /billing/status': { body: billing() }, 'POST /billing/topup': { body: { url: 'https://pay.example.com/t/1' } } });
    const opened: string[] = [];
    setHost({ ...browserHost, openExternal: async (url: string) => (opened.push(url), true) } as Host);
    mount(<TranslationNotice language="en" loading={false} translation={null} error="credit" toggle={() => {}} />);
    expect(await screen.findByText('$17.50')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Top up $20' }));
    await waitFor(() => expect(opened).toEqual(['https://pay.example.com/t/1']));
    expect(screen.getByRole('link', { name: 'Manage billing' }).getAttribute('href')).toBe('/settings/billing');
    cleanup();
    stubServer({ 'GET /billing/status': { body: billing({ canChange: false }) } });
    mount(<TranslationNotice language="en" loading={false} translation={null} error="credit" toggle={() => {}} />, { me: MEMBER });
    expect(await screen.findByText('Only team admins can add credit.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Top up/ })).toBeNull();
  });
});

describe('billing.updated', () => {
  it('reads the named team again, and only it', () => {
    const qc = testQueryClient();
    qc.setQueryData(['billing', 'W1'], billing());
    qc.setQueryData(['billing', 'W2'], billing());
    applyBillingEvent(qc, { type: 'billing.updated', teamId: 'W1' });
    expect(qc.getQueryState(['billing', 'W1'])!.isInvalidated).toBe(true);
    expect(qc.getQueryState(['billing', 'W2'])!.isInvalidated).toBe(false);
  });
});
