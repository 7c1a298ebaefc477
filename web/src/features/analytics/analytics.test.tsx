import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnalyticsAgent, AnalyticsAnswer } from '../../../../protocol/src/agents';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { loadLocale } from '../../shared/i18n/load-locale';
import { AnalyticsPage } from './components/analytics-page';
import { agentColour, chartDays, failedText, formatUsd, spendTone, timeAgo } from './model/analytics-model';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const agent = (id: string, handle: string, extra: Partial<AnalyticsAgent> = {}): AnalyticsAgent => ({
  id,
  name: handle.toUpperCase(),
  handle,
  avatarColor: '#555',
  status: 'idle',
  tasksCompleted: 3,
  tasksOpen: { backlog: 1, in_progress: 2, review: 3 },
  runs: { total: 20, failed: 3, byTrigger: { mention: 12, schedule: 8 } },
  actionsApplied: 4,
  messages: 5,
  taskComments: 6,
  approvalsPending: 2,
  costUsdMonth: 8.5,
  budgetUsdMonth: 10,
  pauseReason: null,
  lastActiveAt: null,
  ...extra,
});
const days = (n: number, start = Date.UTC(2025, 0, 20)) =>
  Array.from({ length: n }, (_, i) => ({ date: new Date(start + i * 86400000).toISOString().slice(0, 10), byAgent: {} as Record<string, number> }));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('analytics figures', () => {
  it.each([
    [0, 'hsl(12, 48%, 52%)'],
    [1, 'hsl(85, 48%, 52%)'],
    [5, 'hsl(17, 48%, 52%)'],
  ])('agent %i is drawn in %s', (i, colour) => expect(agentColour(i)).toBe(colour));

  it.each([
    [20, 1, '5% failed', false],
    [20, 2, '10% failed', false],
    [20, 3, '15% failed', true],
    [20, 0, '0 failed', false],
    [0, 0, '0 failed', false],
    [0, 2, '100% failed', true],
  ])('%i runs, %i failed: %s (alarm %s)', (runs, failed, text, alarm) => expect(failedText(runs, failed)).toEqual({ text, alarm }));

  it.each([
    [0, '$0'],
    [0.004, '<$0.01'],
    [12.5, '$12.50'],
    [undefined, '$0'],
  ])('money %j reads %s', (usd, text) => expect(formatUsd(usd)).toBe(text));

  it.each([
    [null, 'never'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [3599, '59 minutes ago'],
    [7200, '2 hours ago'],
    [86400 * 3 + 5, '3 days ago'],
  ])('%j seconds ago reads %s', (ago, text) => {
    const now = Date.UTC(2025, 1, 1);
    expect(timeAgo(ago === null ? null : new Date(now - ago * 1000).toISOString(), now)).toBe(text);
  });

  // Whole words in the language's plural forms, not "قبل 3 ي" or "vor 3 T.".
  it.each([
    ['ar', 7200, 'قبل ساعتين'],
    ['ar', 86400 * 3, 'قبل 3 أيام'],
    ['de', 86400 * 3, 'vor 3 Tagen'],
    ['ru', 60 * 21, '21 минуту назад'],
    ['pl', 60 * 5, '5 minut temu'],
  ] as const)('%s: %j seconds ago reads %s', (lang, ago, text) => {
    const now = Date.UTC(2025, 1, 1);
    expect(timeAgo(new Date(now - ago * 1000).toISOString(), now, (p) => p, lang)).toBe(text);
  });

  it.each([
    [{ costUsdMonth: 8.5, budgetUsdMonth: 10, pauseReason: null }, 'warn'],
    [{ costUsdMonth: 7.9, budgetUsdMonth: 10, pauseReason: null }, 'muted'],
    [{ costUsdMonth: 10, budgetUsdMonth: 10, pauseReason: null }, 'err'],
    [{ costUsdMonth: 1, budgetUsdMonth: 10, pauseReason: 'budget' }, 'err'],
    [{ costUsdMonth: 3, budgetUsdMonth: null, pauseReason: null }, 'muted'],
  ] as const)('spend %j is %s', (a, tone) => expect(spendTone(a)).toBe(tone));

  it('labels every day of a short range, only the first of each month of a long one', () => {
    expect(chartDays({ series: days(7), agents: [] }).map((d) => d.label)).toEqual(['01-20', '01-21', '01-22', '01-23', '01-24', '01-25', '01-26']);
    const long = chartDays({ series: days(90), agents: [] }).filter((d) => d.label !== null);
    expect(long.map((d) => d.label)).toEqual(['02-01', '03-01', '04-01']);
  });

  it('stacks each agent against the largest daily total and says so in the tooltip', () => {
    const series = days(2);
    series[0]!.byAgent = { a1: 1, a2: 3 };
    series[1]!.byAgent = { a2: 2 };
    const [first, second] = chartDays({ series, agents: [agent('a1', 'scout'), agent('a2', '')] });
    expect(first!.bars.map((b) => [b.colour, b.heightPercent])).toEqual([
      ['hsl(12, 48%, 52%)', 25],
      ['hsl(85, 48%, 52%)', 75],
    ]);
    expect(first!.tooltip).toBe('2025-01-20 — 4 done: @scout 1, @a2 3');
    expect(second!.bars[0]!.heightPercent).toBe(50);
    expect(chartDays({ series: days(1), agents: [] })[0]!.tooltip).toBe('2025-01-20 — 0 done');
  });
});

describe('AnalyticsPage', () => {
  const answer = (d: number): AnalyticsAnswer => ({
    days: d,
    totals: { tasksCompleted: 0, tasksCompletedByHumans: 2, actionsApplied: 7, runs: 20, failedRuns: 3, openTasks: 4, costUsdMonth: 8.5, costUsdRange: 0.004 },
    series: days(d),
    agents: [agent('a1', 'scout')],
    recentCompletions: [{ taskId: 't/1', title: 'Ship it', byHandle: 'ada', byKind: 'user', ts: new Date().toISOString() }],
  });

  function mount(me: unknown = ME) {
    const qc = testQueryClient();
    qc.setQueryData(['me'], me);
    renderWithProviders(<AnalyticsPage />, { client: qc });
  }

  it('reads 30 days first, another range on choice, and shows cards, table and completions', async () => {
    const { requests } = stubServer({ 'GET /analytics': () => ({ body: answer(30) }) });
    mount();
    expect(await screen.findByText('+2 by humans')).toBeTruthy();
    expect(screen.getByText('15% failed').className).toBe('tw-err');
    expect(screen.getByText('<$0.01 in range')).toBeTruthy();
    expect(screen.getByText('No agent task completions in this range yet.')).toBeTruthy();
    expect(screen.getByRole('link', { name: '2' }).getAttribute('href')).toBe('/approvals');
    expect(screen.getByText('$8.50 / $10.00').className).toBe('tw-warn');
    expect(screen.getByText('$8.50 / $10.00').getAttribute('title')).toBe('$8.50 of $10.00 monthly budget (reported where available; otherwise estimated)');
    expect(screen.getByRole('link', { name: 'Ship it' }).getAttribute('href')).toBe('/board?task=t%2F1');
    expect(screen.getByText(/\(human\)/)).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: '7d' }));
    await waitFor(() => expect(requests.map((r) => r.path)).toHaveLength(2));
    const urls = (globalThis.fetch as unknown as { mock: { calls: [string][] } }).mock.calls.map((c) => String(c[0]));
    expect(urls.map((u) => new URL(u, 'http://x').search)).toEqual(['?days=30', '?days=7']);
  });

  it.each([
    [0, 10, '$0.00 of $10.00 monthly budget (reported where available; otherwise estimated)', '$0 / $10.00'],
    [0.004, 5, '$0.00 of $5.00 monthly budget (reported where available; otherwise estimated)', '<$0.01 / $5.00'],
    [3.456, 0, '$3.46 of $0.00 monthly budget (reported where available; otherwise estimated)', '$3.46 / $0'],
  ])('writes a spend of %j against a budget of %j in the tooltip with two decimals each', async (costUsdMonth, budgetUsdMonth, title, cell) => {
    stubServer({ 'GET /analytics': { body: { ...answer(30), agents: [agent('a1', 'scout', { costUsdMonth, budgetUsdMonth })] } } });
    mount();
    expect((await screen.findByText(cell)).getAttribute('title')).toBe(title);
  });

  it('names the run triggers of the tooltip in the language in use', async () => {
    setLanguagePreference('de');
    await loadLocale('de');
    try {
      stubServer({ 'GET /analytics': () => ({ body: answer(30) }) });
      mount();
      const runs = await screen.findByText((_, el) => el?.tagName === 'TD' && el.textContent === '20 (3✗)');
      expect(runs.getAttribute('title')).toBe('Erwähnung: 12 · Zeitplan: 8');
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });

  // The range buttons read as the language's own word for days in the form the count takes, not as a letter cut
  // from it ("7 T.", "7 ي"); English keeps its short "7d".
  it.each([
    ['en', ['7d', '30d', '90d']],
    ['de', ['7 Tage', '30 Tage', '90 Tage']],
    ['fr', ['7\u00a0jours', '30\u00a0jours', '90\u00a0jours']],
    ['ar', ['7 أيام', '30 يومًا', '90 يومًا']],
    ['pl', ['7 dni', '30 dni', '90 dni']],
    ['ru', ['7 дней', '30 дней', '90 дней']],
    ['uk', ['7 днів', '30 днів', '90 днів']],
    ['tr', ['7 gün', '30 gün', '90 gün']],
  ] as const)('names the ranges in %s: %j', async (lang, labels) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      stubServer({ 'GET /analytics': () => ({ body: answer(30) }) });
      mount();
      const group = await screen.findByRole('radiogroup');
      expect(within(group).getAllByRole('radio').map((r) => r.textContent)).toEqual(labels);
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });

  it('shows spectators four cards and no spend', async () => {
    stubServer({ 'GET /analytics': { body: answer(30) } });
    mount({ ...ME, spectator: true });
    await screen.findByText('Open tasks');
    expect(screen.queryByText('Model spend this month')).toBeNull();
    expect(screen.queryByText('Spend (mo)')).toBeNull();
  });
});
