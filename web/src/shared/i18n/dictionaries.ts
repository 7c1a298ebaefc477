import { COMPILED_STRINGS } from './compiled';
import { EN_BILLING, KO_BILLING } from './billing-texts';
import { EN_STRINGS } from './en';
import { LANGUAGE_CODES, type LanguageCode } from './languages';
import { EN_WORKSPACE, KO_WORKSPACE } from './workspace-texts';

type Table = Record<string, string>;

/**
 * One table per language, each made on its first read: the page's start copies no table of a language it
 * does not show (twenty copies of the English table cost the start a few milliseconds).
 */
function perLanguage(english: Table, compiled: (code: LanguageCode) => Table | undefined): Record<LanguageCode, Table> {
  const out = {} as Record<LanguageCode, Table>;
  for (const code of LANGUAGE_CODES) {
    if (code === 'en') {
      out.en = english;
      continue;
    }
    let table: Table | undefined;
    Object.defineProperty(out, code, { enumerable: true, get: () => (table ??= { ...english, ...compiled(code) }) });
  }
  return out;
}

/** Keyed texts per language: English, replaced per key by compiled-in texts and merged chunks. */
export const dictionaries: Record<LanguageCode, Table> = perLanguage(EN_STRINGS, (c) =>
  c === 'en' ? undefined : COMPILED_STRINGS[c],
);
/** The billing and bot-workspace tables: English and Korean compiled in, the rest from the chunks. */
export const billingTexts: Record<LanguageCode, Table> = perLanguage(EN_BILLING, (c) => (c === 'ko' ? KO_BILLING : undefined));
export const workspaceTexts: Record<LanguageCode, Table> = perLanguage(EN_WORKSPACE, (c) => (c === 'ko' ? KO_WORKSPACE : undefined));

/** English phrase -> translation, per language; English never has one. */
export const txTable: Record<LanguageCode, Map<string, string>> = Object.fromEntries(
  LANGUAGE_CODES.map((c) => [c, new Map<string, string>()]),
) as Record<LanguageCode, Map<string, string>>;

export function own(table: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(table, key);
}
