// @vitest-environment node
// Counted sentences as the screens assemble them, in the languages with more than two plural forms: each count
// takes its own whole sentence (Arabic's zero, one, two, few, many and other; the one, few and many of Polish and
// Russian), with every placeholder filled and nothing left in English.
import { describe, expect, it } from 'vitest';
import { COUNTED_LANGS, COUNTS, loadCountedLanguages, plain, type CountedLang } from '../../../../tests/counted-cases';
import { collectCatalogue } from '../../../../scripts/i18n-catalogue.mjs';
import { EN_BILLING } from '../../../shared/i18n/billing-texts';
import { countedPhrase } from '../../../shared/i18n/plural';
import { translateText } from '../../../shared/i18n/translate';
import { billingCountedText, billingDaysText } from './texts';

const LANGS = COUNTED_LANGS;
type Lang = CountedLang;

loadCountedLanguages();

const blocked = (lang: Lang, n: number) =>
  plain(translateText(lang, countedPhrase(lang, n, { one: 'Blocked by {count} unfinished task', other: 'Blocked by {count} unfinished tasks' }), { count: n }));

describe('the days left of a trial', () => {
  const expected: Record<Lang, readonly string[]> = {
    ar: ['لم يتبقَّ أي يوم', 'يتبقى يوم واحد', 'يتبقى يومان', 'تتبقى 5 أيام', 'يتبقى 11 يومًا', 'يتبقى 21 يومًا', 'يتبقى 101 يوم'],
    pl: ['Zostało 0 dni', 'Został 1 dzień', 'Zostały 2 dni', 'Zostało 5 dni', 'Zostało 11 dni', 'Zostało 21 dni', 'Zostało 101 dni'],
    ru: ['Осталось 0 дней', 'Остался 1 день', 'Осталось 2 дня', 'Осталось 5 дней', 'Осталось 11 дней', 'Остался 21 день', 'Остался 101 день'],
  };
  it.each(LANGS.flatMap((lang) => COUNTS.map((n, i) => [lang, n, expected[lang][i]!] as const)))('%s, %d days: %s', (lang, n, text) => {
    expect(plain(billingDaysText(lang, 'billing.daysLeft', n))).toBe(text);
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

/** Sentences a language words exactly as English does. */
const SAME_AS_ENGLISH = new Set(['pl: 1 agent']);

describe('the counts of the work screens', () => {
  const FORMS = {
    files: { one: '{count} file', other: '{count} files' },
    older: { one: 'one\u0004+{count} older', other: '+{count} older' },
    members: { one: '{count} member', other: '{count} members' },
    hint: { one: 'Type at least {count} character…', other: 'Type at least {count} characters…' },
    open: { one: 'one\u0004{count} open', other: '{count} open' },
  } as const;
  const expected: Record<keyof typeof FORMS, Record<Lang, readonly string[]>> = {
    files: {
      ar: ['لا ملفات', 'ملف واحد', 'ملفان', '5 ملفات', '11 ملفًا', '21 ملفًا', '101 ملف'],
      pl: ['0 plików', '1 plik', '2 pliki', '5 plików', '11 plików', '21 plików', '101 plików'],
      ru: ['0 файлов', '1 файл', '2 файла', '5 файлов', '11 файлов', '21 файл', '101 файл'],
    },
    older: {
      ar: ['لا مهام أقدم', '+مهمة واحدة أقدم', '+مهمتان أقدم', '+5 مهام أقدم', '+11 مهمة أقدم', '+21 مهمة أقدم', '+101 مهمة أقدم'],
      pl: ['+0 starszych', '+1 starsza', '+2 starsze', '+5 starszych', '+11 starszych', '+21 starszych', '+101 starszych'],
      ru: ['+0 старых', '+1 старая', '+2 старые', '+5 старых', '+11 старых', '+21 старая', '+101 старая'],
    },
    members: {
      ar: ['لا أعضاء', 'عضو واحد', 'عضوان', '5 أعضاء', '11 عضوًا', '21 عضوًا', '101 عضو'],
      pl: ['0 członków', '1 członek', '2 członkowie', '5 członków', '11 członków', '21 członków', '101 członków'],
      ru: ['0 участников', '1 участник', '2 участника', '5 участников', '11 участников', '21 участник', '101 участник'],
    },
    hint: {
      ar: ['اكتب 0 حرف على الأقل…', 'اكتب حرفًا واحدًا على الأقل…', 'اكتب حرفين على الأقل…', 'اكتب 5 أحرف على الأقل…', 'اكتب 11 حرفًا على الأقل…', 'اكتب 21 حرفًا على الأقل…', 'اكتب 101 حرف على الأقل…'],
      pl: ['Wpisz co najmniej 0 znaków…', 'Wpisz co najmniej 1 znak…', 'Wpisz co najmniej 2 znaki…', 'Wpisz co najmniej 5 znaków…', 'Wpisz co najmniej 11 znaków…', 'Wpisz co najmniej 21 znaków…', 'Wpisz co najmniej 101 znaków…'],
      ru: ['Введите не менее 0 символов…', 'Введите не менее 1 символа…', 'Введите не менее 2 символов…', 'Введите не менее 5 символов…', 'Введите не менее 11 символов…', 'Введите не менее 21 символа…', 'Введите не менее 101 символа…'],
    },
    open: {
      ar: ['لا عناصر مفتوحة', 'عنصر واحد مفتوح', 'عنصران مفتوحان', '5 عناصر مفتوحة', '11 عنصرًا مفتوحًا', '21 عنصرًا مفتوحًا', '101 عنصر مفتوح'],
      pl: ['0 otwartych spraw', '1 otwarta sprawa', '2 otwarte sprawy', '5 otwartych spraw', '11 otwartych spraw', '21 otwartych spraw', '101 otwartych spraw'],
      ru: ['0 открытых пунктов', '1 открытый пункт', '2 открытых пункта', '5 открытых пунктов', '11 открытых пунктов', '21 открытый пункт', '101 открытый пункт'],
    },
  };
  it.each(
    Object.entries(expected).flatMap(([what, byLang]) => LANGS.flatMap((lang) => COUNTS.map((n, i) => [what, lang, n, byLang[lang][i]!] as const))),
  )('%s, %s, %d: %s', (what, lang, n, text) => {
    const forms = FORMS[what as keyof typeof FORMS];
    expect(plain(translateText(lang, countedPhrase(lang, n, forms), { count: n }))).toBe(text);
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
        '{count} open',
        '{count} critical',
        '{count} active',
        '{count} files',
        '{count} missing on disk',
        '{count} people',
        '{count} agents',
        '{count} at top',
        'Scroll for more · {count} older',
        'Pauses after {count} bot messages in a row',
        'Type at least {count} characters…',
      ]));
    expect(billingBases).toEqual(expect.arrayContaining(['billing.daysLeft', 'billing.banner.trial', 'billing.botsTrial', 'billing.people']));
  });

  it.each(LANGS.flatMap((lang) => COUNTS.map((n) => [lang, n] as const)))('%s with %d', (lang, n) => {
    const problems: string[] = [];
    for (const { one, other } of catalogue.countedForms) {
      const text = plain(translateText(lang, countedPhrase(lang, n, { one, other }), values(n)));
      const english = translateText('en', countedPhrase('en', n, { one, other }), values(n));
      if (/[{}]/.test(text) || (text === english && !SAME_AS_ENGLISH.has(`${lang}: ${text}`))) problems.push(`${other}: ${text}`);
    }
    for (const base of billingBases) {
      const text = billingCountedText(lang, base, n, values(n));
      if (/[{}]/.test(text) || text === billingCountedText('en', base, n, values(n))) problems.push(`${base}: ${text}`);
    }
    expect(problems).toEqual([]);
  });
});
