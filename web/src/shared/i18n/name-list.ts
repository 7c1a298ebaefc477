// Names listed as a sentence of the language lists them.
import type { LanguageCode } from './languages';

const nameLists = new Map<LanguageCode, Intl.ListFormat>();

/** Names as the language lists them: "a", "a and b", "a, b, and c" in English. */
export function joinNames(names: readonly string[], lang: LanguageCode = 'en'): string {
  let list = nameLists.get(lang);
  if (!list) {
    list = new Intl.ListFormat(lang, { style: 'long', type: 'conjunction' });
    nameLists.set(lang, list);
  }
  return list.format(names);
}
