// The rules of linked bots that several screens share: who may open a bot's
// direct conversation, the budget text typed by a person, and the spend line of
// a card. Who may write at all is the session's (shared/session/roles.ts).
import { BUDGET_MAX_USD, type LinkedBot, type RunState } from '../../../../../protocol/src/agents';
import { dictionaries } from '../../../shared/i18n/dictionaries';
import { LANGUAGE_CODES, type LanguageCode } from '../../../shared/i18n/languages';
import { formatUsd, formatUsdAmount, numberFormat } from '../../../shared/format/intl-format';

/** A bot's direct conversation opens when the bot still exists and the server (or ownership) allows it. */
export function canOpenBotDm(bot: Pick<LinkedBot, 'stale' | 'ownerIsMe'> & { canDm?: boolean }): boolean {
  if (bot.stale) return false;
  return typeof bot.canDm === 'boolean' ? bot.canDm : bot.ownerIsMe;
}

const RUN_STATES: readonly RunState[] = ['running', 'stopped', 'starting', 'stopping', 'unknown'];

export function runStateOf(value: unknown): RunState {
  return RUN_STATES.includes(value as RunState) ? (value as RunState) : 'unknown';
}

export const RUN_STATE_TONE: Record<RunState, 'ok' | 'info' | 'warn' | 'muted'> = {
  running: 'ok',
  starting: 'info',
  stopping: 'warn',
  stopped: 'muted',
  unknown: 'muted',
};

export type Budget = { kind: 'default' } | { kind: 'unlimited' } | { kind: 'amount'; usd: number } | { kind: 'invalid' };

const normalise = (text: string) => text.trim().toLowerCase().replace(/ı/g, 'i');
const AMOUNT = /^\$?\s*(\d+(?:\.\d{1,2})?)\s*(?:usd)?$/;

/**
 * The words of every language whose keyed texts hold them: English and Korean
 * are compiled in, the others count once their chunk has been merged.
 */
function loadedWords(key: string, languages: readonly LanguageCode[]): Set<string> {
  const words = new Set<string>();
  for (const code of languages) {
    const word = dictionaries[code]?.[key];
    if (typeof word === 'string' && word.trim() !== '') words.add(normalise(word));
  }
  return words;
}

/** The typed budget: empty or a "default" word, an "unlimited" word, or dollars up to the bound. */
export function parseBudget(text: string, languages: readonly LanguageCode[] = LANGUAGE_CODES): Budget {
  const value = normalise(text);
  if (value === '' || value === '기본' || loadedWords('budget.word.default', languages).has(value)) return { kind: 'default' };
  if (loadedWords('budget.word.unlimited', languages).has(value)) return { kind: 'unlimited' };
  const match = AMOUNT.exec(value);
  if (!match) return { kind: 'invalid' };
  const usd = Number(match[1]);
  if (!Number.isFinite(usd) || usd > BUDGET_MAX_USD) return { kind: 'invalid' };
  return { kind: 'amount', usd };
}

/** The body member a budget sends: none for default, null for unlimited, else the amount. */
export function budgetBody(budget: Budget): { budgetUsdMonth?: number | null } {
  if (budget.kind === 'unlimited') return { budgetUsdMonth: null };
  if (budget.kind === 'amount') return { budgetUsdMonth: budget.usd };
  return {};
}

/** A card's field starts from the stored budget: the language's own "unlimited" word, or the amount. */
export function budgetFieldText(budget: number | null, unlimitedWord = 'unlimited'): string {
  return budget === null ? unlimitedWord : String(budget);
}

/** A budget for reading: "Unlimited", or dollars a month (whole numbers as they are). */
export function budgetText(
  budget: number | null,
  texts: { unlimited: string; perMonth: string } = { unlimited: 'Unlimited', perMonth: '${usd} / month' },
  lang: LanguageCode = 'en',
): string {
  if (budget === null) return texts.unlimited;
  // The text carries the dollar sign; the number takes the language's digits and decimal mark.
  const decimals = Number.isInteger(budget) ? 0 : 2;
  const usd = numberFormat(lang, { minimumFractionDigits: decimals, maximumFractionDigits: decimals, useGrouping: false }).format(budget);
  return texts.perMonth.replace('{usd}', usd);
}

export interface SpendInfo {
  text: string;
  ratio: number | null;
  level: 'ok' | 'warn' | 'stop';
  /** The bar's width in percent, only with a ratio. */
  barPercent: number | null;
}

export function spendUsdText(spent: number, lang: LanguageCode = 'en'): string {
  return spent === 0 ? formatUsd(lang, 0) : formatUsdAmount(lang, spent);
}

/** The spend line of a bot: the amount, and against a positive budget its share and level. */
export function spendInfo(spent: number, budget: number | null, template = '{usd} used this month (est.)', lang: LanguageCode = 'en'): SpendInfo {
  const ratio = budget !== null && budget > 0 ? spent / budget : null;
  const level = ratio === null || ratio < 0.8 ? 'ok' : ratio < 1 ? 'warn' : 'stop';
  return {
    text: template.replace('{usd}', spendUsdText(spent, lang)),
    ratio,
    level,
    barPercent: ratio === null ? null : Math.min(100, Math.round(ratio * 100)),
  };
}
