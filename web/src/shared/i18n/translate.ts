import { dictionaries, own, txTable } from './dictionaries';
import type { LanguageCode } from './languages';

export type TextValues = Record<string, string | number | boolean | null | undefined>;

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

// In right-to-left text each filled-in value is isolated (first-strong isolate ... pop), so an address, a handle
// or a number keeps its own order and does not pull the sentence's punctuation around it.
const ISOLATE_START = '\u2068';
const ISOLATE_END = '\u2069';

function fill(text: string, values: TextValues | undefined, lang: LanguageCode): string {
  if (!values) return text;
  const isolate = lang === 'ar';
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!own(values, name)) return whole;
    const value = values[name];
    if (value === undefined || value === null) return whole;
    return isolate ? ISOLATE_START + String(value) + ISOLATE_END : String(value);
  });
}

/** A keyed text; a key no dictionary has answers itself, a placeholder without a value stays as written. */
export function t(lang: LanguageCode, key: string, values?: TextValues): string {
  const dict = dictionaries[lang] ?? dictionaries.en;
  const text = own(dict, key) ? dict[key]! : key;
  return fill(text, values, lang);
}

/**
 * Ends the context of a phrase that one English word has to serve in two senses ("Open" the button, "Open" the
 * state): 'state\u0004Open' is looked up as a phrase of its own, and reads "Open" where it has no translation.
 */
export const PHRASE_CONTEXT_END = '\u0004';

function englishOf(phrase: string): string {
  const end = phrase.indexOf(PHRASE_CONTEXT_END);
  return end < 0 ? phrase : phrase.slice(end + 1);
}

/** An English phrase in the given language (the phrase itself, without its context, when it has no translation). */
export function translateText(lang: LanguageCode, phrase: string, values?: TextValues): string {
  const text = txTable[lang]?.get(phrase) ?? englishOf(phrase);
  return fill(text, values, lang);
}

/** A server error code as the sentence of its "error." key, or the generic sentence. */
export function errorText(code: string | null | undefined, lang: LanguageCode): string {
  const dict = dictionaries[lang] ?? dictionaries.en;
  if (code) {
    const key = `error.${code}`;
    if (own(dict, key)) return t(lang, key);
  }
  return t(lang, 'error.generic');
}
