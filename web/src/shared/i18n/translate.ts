import { dictionaries, own, txTable } from './dictionaries';
import type { LanguageCode } from './languages';

export type TextValues = Record<string, string | number | boolean | null | undefined>;

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

// In right-to-left text each filled-in run is isolated (first-strong isolate ... pop), so an address, a handle
// or a number keeps its own order and does not pull the sentence's punctuation around it. A run is taken whole:
// the "@" of a handle or the "#" of a channel written before a value, values joined by a figure's own
// separator ("{done}/{total}", "{h}:{m}"), the sign before a number ("+{count}") and the percent sign after
// it ("{to}%"); isolated one by one, the parts of a fraction would swap sides and a sign would move to the
// number's other side.
const ISOLATE_START = '\u2068';
const RIGHT_TO_LEFT_ISOLATE = '\u2067';
const ISOLATE_END = '\u2069';
const RUN = /[@#+]?\{[A-Za-z]+\}(?:[/:.,\u00d7-][@#]?\{[A-Za-z]+\})*[%\u066a]?/g;

function fillValues(text: string, values: TextValues): { text: string; filled: boolean } {
  let filled = false;
  const out = text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!own(values, name)) return whole;
    const value = values[name];
    if (value === undefined || value === null) return whole;
    filled = true;
    return String(value);
  });
  return { text: out, filled };
}

/** A text with its placeholders filled in as the language reads them (each filled-in run isolated in Arabic). */
export function fillText(text: string, values: TextValues | undefined, lang: LanguageCode): string {
  if (!values) return text;
  if (lang !== 'ar') return fillValues(text, values).text;
  return text.replace(RUN, (run) => {
    const { text: out, filled } = fillValues(run, values);
    return filled ? ISOLATE_START + out + ISOLATE_END : out;
  });
}

/**
 * Runs a text lists, each one whole ("@scout 3": a handle and its count), in the order the language's lines
 * read: in right-to-left text each run is isolated, so its parts keep their own order, and the list is a
 * right-to-left run of its own, so the first run stands at the right (a placeholder's isolate would otherwise
 * take the direction of the first run's letters), joined by the Arabic comma.
 */
export function isolatedRuns(lang: LanguageCode, runs: readonly string[]): string {
  if (lang !== 'ar') return runs.join(', ');
  return RIGHT_TO_LEFT_ISOLATE + runs.map((run) => ISOLATE_START + run + ISOLATE_END).join('\u060c ') + ISOLATE_END;
}

/** A keyed text; a key no dictionary has answers itself, a placeholder without a value stays as written. */
export function t(lang: LanguageCode, key: string, values?: TextValues): string {
  const dict = dictionaries[lang] ?? dictionaries.en;
  const text = own(dict, key) ? dict[key]! : key;
  return fillText(text, values, lang);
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
  return fillText(text, values, lang);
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
