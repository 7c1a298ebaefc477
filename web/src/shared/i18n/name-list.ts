// Names listed as a sentence of the language lists them.
import type { LanguageCode } from './languages';

const nameLists = new Map<LanguageCode, Intl.ListFormat>();

const RIGHT_TO_LEFT_ISOLATE = '\u2067';
const ISOLATE_START = '\u2068';
const ISOLATE_END = '\u2069';

/**
 * Names as the language lists them: "a", "a and b", "a, b, and c" in English. In right-to-left text each name is
 * isolated and the list is a right-to-left run of its own, so the first name stands at the right even when the
 * names are written in Latin letters (a filled-in list would otherwise take the direction of its first name).
 */
export function joinNames(names: readonly string[], lang: LanguageCode = 'en'): string {
  let list = nameLists.get(lang);
  if (!list) {
    list = new Intl.ListFormat(lang, { style: 'long', type: 'conjunction' });
    nameLists.set(lang, list);
  }
  if (lang !== 'ar') return list.format(names);
  const parts = list.formatToParts(names).map((part) => (part.type === 'element' ? ISOLATE_START + part.value + ISOLATE_END : part.value));
  return RIGHT_TO_LEFT_ISOLATE + parts.join('') + ISOLATE_END;
}
