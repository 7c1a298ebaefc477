// @vitest-environment node
// The bot computers' counted texts (cores, minutes) in the languages with more than two plural forms: each count
// takes its own form, with every placeholder filled.
import { describe, expect, it } from 'vitest';
import { COUNTED_LANGS, COUNTS, loadCountedLanguages, plain, type CountedLang } from '../../../../tests/counted-cases';
import { EN_WORKSPACE } from '../../../shared/i18n/workspace-texts';
import { workspaceCountedText } from './texts';

const LANGS = COUNTED_LANGS;
type Lang = CountedLang;

loadCountedLanguages();

describe('cores and minutes', () => {
  const expected: Record<string, Record<Lang, readonly string[]>> = {
    'ws.cores': {
      ar: ['0 نواة', 'نواة واحدة', 'نواتان', '5 أنوية', '11 نواة', '21 نواة', '101 نواة'],
      pl: ['0 rdzeni', '1 rdzeń', '2 rdzenie', '5 rdzeni', '11 rdzeni', '21 rdzeni', '101 rdzeni'],
      ru: ['0 ядер', '1 ядро', '2 ядра', '5 ядер', '11 ядер', '21 ядро', '101 ядро'],
    },
    'ws.minutes': {
      ar: ['0 دقيقة', 'دقيقة واحدة', 'دقيقتان', '5 دقائق', '11 دقيقة', '21 دقيقة', '101 دقيقة'],
      pl: ['0 min', '1 min', '2 min', '5 min', '11 min', '21 min', '101 min'],
      ru: ['0 мин', '1 мин', '2 мин', '5 мин', '11 мин', '21 мин', '101 мин'],
    },
  };
  it.each(Object.entries(expected).flatMap(([base, byLang]) => LANGS.flatMap((lang) => COUNTS.map((n, i) => [base, lang, n, byLang[lang][i]!] as const))))(
    '%s, %s, %d: %s',
    (base, lang, n, text) => {
      expect(plain(workspaceCountedText(lang, base, n))).toBe(text);
    },
  );

  it('words every counted text of the table for every count', () => {
    const bases = Object.keys(EN_WORKSPACE)
      .filter((k) => k.endsWith('.other') && Object.hasOwn(EN_WORKSPACE, k.replace(/other$/, 'one')))
      .map((k) => k.slice(0, -'.other'.length));
    expect(bases).toEqual(expect.arrayContaining(['ws.minutes', 'ws.cores']));
    const problems = LANGS.flatMap((lang) =>
      bases.flatMap((base) => COUNTS.map((n) => plain(workspaceCountedText(lang, base, n))).filter((text) => /[{}]/.test(text) || !/\d|\p{L}/u.test(text))),
    );
    expect(problems).toEqual([]);
  });
});
