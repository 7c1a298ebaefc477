// The counts and languages the counted-text tables are read for: every plural form of Arabic (zero, one, two, few,
// many, other), Polish and Russian (one, few, many), 21 and 101 among them, where a language's one form returns.
import { beforeAll } from 'vitest';
import { loadLocale } from '../src/shared/i18n/load-locale';

export const COUNTS = [0, 1, 2, 5, 11, 21, 101] as const;
export const COUNTED_LANGS = ['ar', 'pl', 'ru'] as const;
export type CountedLang = (typeof COUNTED_LANGS)[number];

/** Without the isolation marks that right-to-left text puts around each filled-in value. */
export const plain = (text: string) => text.replace(/[\u2068\u2069]/g, '');

/** Merges the chunks of the counted languages before the file's tests. */
export function loadCountedLanguages(): void {
  beforeAll(async () => {
    for (const lang of COUNTED_LANGS) await loadLocale(lang);
  });
}
