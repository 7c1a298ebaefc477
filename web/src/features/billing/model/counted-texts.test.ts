// @vitest-environment node
// Counted sentences as the screens assemble them, in the languages with more than two plural forms: each count
// takes its own whole sentence (Arabic's zero, one, two, few, many and other; the one, few and many of Polish and
// Russian), with every placeholder filled and nothing left in English.
import { beforeAll, describe, expect, it } from 'vitest';
import { collectCatalogue } from '../../../../scripts/i18n-catalogue.mjs';
import { EN_BILLING } from '../../../shared/i18n/billing-texts';
import { loadLocale } from '../../../shared/i18n/load-locale';
import { countedPhrase } from '../../../shared/i18n/plural';
import { translateText } from '../../../shared/i18n/translate';
import { billingCountedText, billingDaysText } from './texts';

const COUNTS = [0, 1, 2, 5, 11, 21, 101] as const;
const LANGS = ['ar', 'pl', 'ru'] as const;
type Lang = (typeof LANGS)[number];

/** Without the isolation marks that right-to-left text puts around each filled-in value. */
const plain = (text: string) => text.replace(/[\u2068\u2069]/g, '');

beforeAll(async () => {
  for (const lang of LANGS) await loadLocale(lang);
});

const blocked = (lang: Lang, n: number) =>
  plain(translateText(lang, countedPhrase(lang, n, { one: 'Blocked by {count} unfinished task', other: 'Blocked by {count} unfinished tasks' }), { count: n }));

describe('the days left of a trial', () => {
  const expected: Record<Lang, readonly string[]> = {
    ar: ['لم يتبقَّ أي يوم', 'يتبقى يوم واحد', 'يتبقى يومان', 'تتبقى 5 أيام', 'يتبقى 11 يومًا', 'يتبقى 21 يومًا', 'يتبقى 101 يوم'],
    pl: ['Zostało 0 dni', 'Został 1 dzień', 'Zostały 2 dni', 'Zostało 5 dni', 'Zostało 11 dni', 'Zostało 21 dni', 'Zostało 101 dni'],
    ru: ['Осталось 0 дней', 'Остался 1 день', 'Осталось 2 дня', 'Осталось 5 дней', 'Осталось 11 дней', 'Остался 21 день', 'Остался 101 день'],
  };
  it.each(LANGS.flatMap((lang) => COUNTS.map((n, i) => [lang, n, expected[lang][i]!] as const)))('%s, %d days: %s', (lang, n, text) => {
    expect(billingDaysText(lang, 'billing.daysLeft', n)).toBe(text);
  });
});

describe('a card blocked by unfinished tasks', () => {
  const expected: Record<Lang, readonly string[]> = {
    ar: [
      'لا تتوقف على أي مهمة غير منتهية',
      'متوقفة على مهمة واحدة غير منتهية',
      'متوقفة على مهمتين غير منتهيتين',
      'متوقفة على 5 مهام غير منتهية',
      'متوقفة على 11 مهمة غير منتهية',
      'متوقفة على 21 مهمة غير منتهية',
      'متوقفة على 101 مهمة غير منتهية',
    ],
    pl: [
      'Zablokowane przez 0 niedokończonych zadań',
      'Zablokowane przez 1 niedokończone zadanie',
      'Zablokowane przez 2 niedokończone zadania',
      'Zablokowane przez 5 niedokończonych zadań',
      'Zablokowane przez 11 niedokończonych zadań',
      'Zablokowane przez 21 niedokończonych zadań',
      'Zablokowane przez 101 niedokończonych zadań',
    ],
    ru: [
      'Заблокирована 0 незавершёнными задачами',
      'Заблокирована 1 незавершённой задачей',
      'Заблокирована 2 незавершёнными задачами',
      'Заблокирована 5 незавершёнными задачами',
      'Заблокирована 11 незавершёнными задачами',
      'Заблокирована 21 незавершённой задачей',
      'Заблокирована 101 незавершённой задачей',
    ],
  };
  it.each(LANGS.flatMap((lang) => COUNTS.map((n, i) => [lang, n, expected[lang][i]!] as const)))('%s, %d tasks: %s', (lang, n, text) => {
    expect(blocked(lang, n)).toBe(text);
  });
});

describe('every counted sentence, every count', () => {
  const catalogue = collectCatalogue();
  const billingBases = Object.keys(EN_BILLING)
    .filter((k) => k.endsWith('.other') && Object.hasOwn(EN_BILLING, k.replace(/other$/, 'one')))
    .map((k) => k.slice(0, -'.other'.length));
  const values = (n: number) => ({ count: n, days: n, emoji: '🎉', names: '·' });

  it('finds the counted texts of the screens', () => {
    expect(catalogue.countedForms.map((f) => f.other)).toEqual(expect.arrayContaining([
        'Blocked by {count} unfinished tasks',
        '{count} members',
        '{emoji} {count} reactions: {names}',
        '{count} replies',
        '{count} new messages',
        'Jump to {count} new messages',
        '+{count} older',
      ]));
    expect(billingBases).toEqual(expect.arrayContaining(['billing.daysLeft', 'billing.banner.trial', 'billing.botsTrial', 'billing.people']));
  });

  it.each(LANGS.flatMap((lang) => COUNTS.map((n) => [lang, n] as const)))('%s with %d', (lang, n) => {
    const problems: string[] = [];
    for (const { one, other } of catalogue.countedForms) {
      const text = plain(translateText(lang, countedPhrase(lang, n, { one, other }), values(n)));
      const english = translateText('en', countedPhrase('en', n, { one, other }), values(n));
      if (/[{}]/.test(text) || text === english) problems.push(`${other}: ${text}`);
    }
    for (const base of billingBases) {
      const text = billingCountedText(lang, base, n, values(n));
      if (/[{}]/.test(text) || text === billingCountedText('en', base, n, values(n))) problems.push(`${base}: ${text}`);
    }
    expect(problems).toEqual([]);
  });
});
