// The figures of the analytics page: colours, the per-day chart, money and times.
import type { AnalyticsAgent, AnalyticsAnswer } from '../../../../../protocol/src/agents';
import { isolatedRuns, translateText, type TextValues } from '../../../shared/i18n/translate';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { formatTimeAgo, formatUsd as formatUsdMoney, formatUsdAmount, numberFormat } from '../../../shared/format/intl-format';

/** The phrase lookup the texts are made with: the screen's `tx`, English by default. */
export type Tx = (phrase: string, values?: TextValues) => string;
const english: Tx = (phrase, values) => translateText('en', phrase, values);

export const RANGES = [7, 30, 90] as const;
export type RangeDays = (typeof RANGES)[number];

/**
 * A range button's label as the language's unit formatter words a number of days: English's short "7d", every
 * other language its whole word in the form the count takes ("7 Tage", "30 дней", "7 أيام"), since their short
 * forms are letters cut from that word ("7 T.", "7 дн.") that read as no word at all.
 */
export function rangeLabel(days: RangeDays, lang: LanguageCode): string {
  return numberFormat(lang, { style: 'unit', unit: 'day', unitDisplay: lang === 'en' ? 'narrow' : 'long' }).format(days);
}

/** The colour of the agent at index i of the answer's agents. */
export function agentColour(index: number): string {
  return `hsl(${(index * 73 + 12) % 360}, 48%, 52%)`;
}

/** "{P}% failed" (error-coloured above 10 %), or "0 failed"; no runs never divides by zero. */
export function failedText(runs: number, failed: number, tx: Tx = english): { text: string; alarm: boolean } {
  if (!failed || failed <= 0) return { text: tx('0 failed'), alarm: false };
  const percent = runs > 0 ? Math.round((failed / runs) * 100) : 100;
  return { text: tx('{percent}% failed', { percent }), alarm: percent > 10 };
}

export function formatUsd(usd: number | null | undefined, lang: LanguageCode = 'en'): string {
  return formatUsdAmount(lang, usd);
}

/** Dollars with exactly two decimals, as the spend tooltip writes both amounts ("$0.00 of $10.00"). */
export function formatUsdCents(usd: number | null | undefined, lang: LanguageCode = 'en'): string {
  return formatUsdMoney(lang, typeof usd === 'number' && Number.isFinite(usd) ? usd : 0, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/** How long ago a moment was, as the language's own phrase ("5 minutes ago", "vor 3 Tagen"). */
export function timeAgo(iso: string | null | undefined, now: number, tx: Tx = english, lang: LanguageCode = 'en'): string {
  if (!iso) return tx('never');
  const seconds = Math.floor((now - Date.parse(iso)) / 1000);
  if (!Number.isFinite(seconds)) return tx('never');
  if (seconds < 60) return tx('just now');
  if (seconds < 3600) return formatTimeAgo(lang, Math.floor(seconds / 60), 'minute');
  if (seconds < 86400) return formatTimeAgo(lang, Math.floor(seconds / 3600), 'hour');
  return formatTimeAgo(lang, Math.floor(seconds / 86400), 'day');
}

/** The tone of an agent's spend against its budget; a budget of 0 with any spend counts as reached. */
export function spendTone(agent: Pick<AnalyticsAgent, 'costUsdMonth' | 'budgetUsdMonth' | 'pauseReason'>): 'err' | 'warn' | 'muted' {
  const spent = agent.costUsdMonth ?? 0;
  const budget = agent.budgetUsdMonth;
  if (agent.pauseReason === 'budget') return 'err';
  if (budget === null || budget === undefined) return 'muted';
  if (spent >= budget) return 'err';
  if (spent >= budget * 0.8) return 'warn';
  return 'muted';
}

export interface ChartDay {
  date: string;
  label: string | null;
  total: number;
  tooltip: string;
  bars: { agentId: string; colour: string; count: number; heightPercent: number }[];
}

/** One column per day, each agent's count stacked at count / max of the daily totals; the tooltip lists each "@handle count" whole. */
export function chartDays(answer: Pick<AnalyticsAnswer, 'series' | 'agents'>, tx: Tx = english, lang: LanguageCode = 'en'): ChartDay[] {
  const agents = answer.agents ?? [];
  const series = answer.series ?? [];
  const totalOf = (byAgent: Record<string, number>) => Object.values(byAgent ?? {}).reduce((a, b) => a + (Number(b) || 0), 0);
  const max = Math.max(1, ...series.map((d) => totalOf(d.byAgent)));
  const everyDay = series.length <= 14;
  return series.map((day) => {
    const total = totalOf(day.byAgent);
    const monthDay = day.date.slice(5);
    const counts = agents.map((a, i) => ({ agent: a, i, count: Number(day.byAgent?.[a.id]) || 0 })).filter((c) => c.count > 0);
    const parts = counts.map((c) => `@${c.agent.handle || c.agent.id} ${c.count}`);
    return {
      date: day.date,
      label: everyDay || day.date.endsWith('-01') ? monthDay : null,
      total,
      tooltip:
        total > 0
          ? tx('{date} — {total} done: {agents}', { date: day.date, total, agents: isolatedRuns(lang, parts) })
          : tx('{date} — {total} done', { date: day.date, total }),
      bars: counts.map((c) => ({ agentId: c.agent.id, colour: agentColour(c.i), count: c.count, heightPercent: (c.count / max) * 100 })),
    };
  });
}
