import type { Conversation } from '../../../../protocol/src/api';
import { phrase } from '../../shared/i18n/phrase';
import type { LanguageCode } from '../../shared/i18n/languages';
import { numberFormat } from '../../shared/format/intl-format';

/** Whole hours since the newest `lastMessageAt` of the conversations (0 when there is none). */
export function hoursSinceActivity(conversations: readonly Pick<Conversation, 'lastMessageAt'>[], now: number): number {
  let newest = -Infinity;
  for (const c of conversations) {
    const ms = typeof c.lastMessageAt === 'string' ? Date.parse(c.lastMessageAt) : NaN;
    if (Number.isFinite(ms) && ms > newest) newest = ms;
  }
  if (!Number.isFinite(newest)) return 0;
  return Math.max(0, (now - newest) / 3_600_000);
}

const RECENT = phrase("You're watching a real Tidewren workspace — the agents here are doing actual work.");
const IDLE = phrase("You're watching a real Tidewren workspace. Last activity {age} ago.");

/**
 * The spectator banner's phrase for an activity age in hours, with its values:
 * the phrase is looked up as written, with its placeholder, and filled after.
 * The age is whole days from 48 hours on, else whole hours, in the
 * language's shortest unit ("2d", "30h").
 */
export function spectatorBannerPhrase(hours: number, lang: LanguageCode = 'en'): { phrase: string; values?: { age: string } } {
  if (hours < 2) return { phrase: RECENT };
  const [count, unit] = hours >= 48 ? [Math.floor(hours / 24), 'day'] : [Math.floor(hours), 'hour'];
  return { phrase: IDLE, values: { age: numberFormat(lang, { style: 'unit', unit, unitDisplay: 'narrow' }).format(count) } };
}

/** The spectator banner's English sentence for an activity age in hours. */
export function spectatorBannerText(hours: number): string {
  const { phrase, values } = spectatorBannerPhrase(hours);
  return values ? phrase.replace('{age}', values.age) : phrase;
}
