import { COMPILED_STRINGS } from './compiled';
import { EN_BILLING, EN_STRINGS, EN_WORKSPACE } from './en';
import { LANGUAGE_CODES, type LanguageCode } from './languages';

type Table = Record<string, string>;

function perLanguage(english: Table, compiled: (code: LanguageCode) => Table | undefined): Record<LanguageCode, Table> {
  const out = {} as Record<LanguageCode, Table>;
  for (const code of LANGUAGE_CODES) {
    out[code] = code === 'en' ? english : { ...english, ...compiled(code) };
  }
  return out;
}

/** Keyed texts per language: English, replaced per key by compiled-in texts and merged chunks. */
export const dictionaries: Record<LanguageCode, Table> = perLanguage(EN_STRINGS, (c) =>
  c === 'en' ? undefined : COMPILED_STRINGS[c],
);
export const billingTexts: Record<LanguageCode, Table> = perLanguage(EN_BILLING, () => undefined);
export const workspaceTexts: Record<LanguageCode, Table> = perLanguage(EN_WORKSPACE, () => undefined);

/** English phrase -> translation, per language; English never has one. */
export const txTable: Record<LanguageCode, Map<string, string>> = Object.fromEntries(
  LANGUAGE_CODES.map((c) => [c, new Map<string, string>()]),
) as Record<LanguageCode, Map<string, string>>;

export function own(table: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(table, key);
}
