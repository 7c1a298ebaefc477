// Finds English left on a page shown in another language: the texts the page
// shows (visible text, and the names, titles, placeholders and alternative
// texts of visible elements) that are one of the page's own English texts,
// unless the language keeps that text on purpose (its table has it as is:
// a product name, a code, a word the language borrows).
import type { Page } from 'playwright-core';
import { collectCatalogue } from '../scripts/i18n-catalogue.mjs';
import { COMPILED_STRINGS } from '../src/shared/i18n/compiled';
import type { LanguageCode } from '../src/shared/i18n/languages';
import type { LocaleChunk } from '../src/shared/i18n/locale-chunk';

type ChunkCode = Exclude<LanguageCode, 'en'>;

/** Where a shown text comes from: the page's own content, not its words (names, message text, demo data). */
const CONTENT = [
  '.msg-body',
  '.msg-author',
  '.msg-handle',
  '.msg-title',
  '.hc-name',
  '.hc-handle',
  '.tw-link-preview',
  '.side-ws-name',
  // The names of channels and people in the sidebar (its other entries are the page's words).
  'a[href^="/c/"] .side-label',
  'a[href^="/d/"] .side-label',
  '.conv-topic',
  'textarea',
  'input',
];

interface Matcher {
  english: string;
  test: (shown: string) => boolean;
}

/** Placeholders that always stand for a number. */
const NUMERIC = /^\{(n|count|total|days|hours|minutes|seconds|index|size|limit|max|min|percent|amount)\}$/i;

/**
 * A text with placeholders matches a shown text with something standing in
 * each placeholder (digits for a count, anything for a name).
 */
function matcherFor(english: string): Matcher | null {
  const fixed = english.replace(/\{[A-Za-z]+\}/g, '');
  // A text that is only placeholders and punctuation says nothing in any language.
  if (!/[A-Za-z]{2}/.test(fixed)) return null;
  if (fixed === english) return { english, test: (shown) => shown === english };
  const parts = english.split(/(\{[A-Za-z]+\})/);
  // A name placeholder around a short word ("{name} of {team}") would match any content holding that word.
  const generic = parts.some((part) => /^\{[A-Za-z]+\}$/.test(part) && !NUMERIC.test(part));
  if (generic && (fixed.match(/[A-Za-z]/g) ?? []).length < 8) return null;
  const source = parts
    .map((part) => (NUMERIC.test(part) ? '[\\d.,\\s]+' : /^\{[A-Za-z]+\}$/.test(part) ? '.+?' : part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')))
    .join('');
  const pattern = new RegExp('^' + source + '$', 's');
  return { english, test: (shown) => pattern.test(shown) };
}

/** The English texts that the language shows in its own words (where it keeps the English as is, that is no leftover). */
export async function englishMatchers(lang: ChunkCode): Promise<Matcher[]> {
  const catalogue = collectCatalogue();
  const chunk = (await import(`../src/shared/i18n/locales/${lang}.ts`)) as Partial<LocaleChunk> & { default?: LocaleChunk };
  const table = (name: keyof LocaleChunk): Record<string, string> => chunk[name] ?? chunk.default?.[name] ?? {};
  const keyed = { ...COMPILED_STRINGS[lang], ...table('strings') };
  const kept = (translation: string | undefined, english: string) => translation === english;
  const texts = new Set<string>();
  for (const [key, english] of Object.entries(catalogue.strings)) if (!kept(keyed[key], english)) texts.add(english);
  for (const [key, english] of Object.entries(catalogue.billing)) if (!kept(table('billing')[key], english)) texts.add(english);
  for (const [key, english] of Object.entries(catalogue.workspace)) if (!kept(table('workspace')[key], english)) texts.add(english);
  for (const phrase of Object.keys(catalogue.tx)) if (!kept(table('tx')[phrase], phrase)) texts.add(phrase);
  return [...texts].map(matcherFor).filter((m): m is Matcher => m !== null);
}

/** Every text the page shows now, trimmed, each once. */
export async function shownTexts(page: Page): Promise<string[]> {
  return page.evaluate((content) => {
    const out = new Set<string>();
    const skip = (el: Element) => content.some((selector) => el.closest(selector) !== null);
    const seen = (el: Element) => el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true });
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = (node.textContent ?? '').replace(/\s+/g, ' ').trim();
      const parent = node.parentElement;
      if (!text || !parent || skip(parent) || !seen(parent)) continue;
      if (parent.closest('script, style, option:not(:checked)')) continue;
      out.add(text);
    }
    for (const el of document.body.querySelectorAll('[title], [aria-label], [placeholder], [alt], [aria-roledescription]')) {
      if (!seen(el)) continue;
      for (const name of ['title', 'aria-label', 'placeholder', 'alt', 'aria-roledescription']) {
        const value = el.getAttribute(name)?.replace(/\s+/g, ' ').trim();
        // A field's own placeholder is a word of the page even inside content; its value is not.
        if (value && (name === 'placeholder' || !skip(el))) out.add(value);
      }
    }
    return [...out];
  }, CONTENT);
}

/** The shown texts that are English left untranslated, each with the English text it matched. */
export async function englishLeft(page: Page, matchers: readonly Matcher[]): Promise<string[]> {
  const shown = await shownTexts(page);
  const left: string[] = [];
  for (const text of shown) {
    const hit = matchers.find((m) => m.test(text));
    if (hit) left.push(hit.english === text ? text : `${text} (${hit.english})`);
  }
  return left.sort();
}
