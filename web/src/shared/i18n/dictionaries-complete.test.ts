// @vitest-environment node
// Every language covers every text of the page: each keyed text (its compiled-in
// set plus its chunk; Korean compiled in whole), each billing and bot-workspace
// text, and a translation of every English phrase the screens look up, read from
// the sources by the same catalogue the translators work from. Each text keeps
// the English placeholders, none is empty, and no keyed text is its own key.
import { describe, expect, it } from 'vitest';
import { CATEGORY_END, collectCatalogue, parseSource, phrasesOf } from '../../../scripts/i18n-catalogue.mjs';
import { KO_BILLING } from './billing-texts';
import { COMPILED_STRINGS } from './compiled';
import { billingTexts, dictionaries, txTable, workspaceTexts } from './dictionaries';
import { EN_BILLING } from './billing-texts';
import { EN_STRINGS } from './en';
import { LOCALE_CODES, type LanguageCode } from './languages';
import { isLocaleMerged, loadLocale } from './load-locale';
import { wholeCountCategories } from './plural';
import type { LocaleChunk } from './locale-chunk';
import { EN_WORKSPACE, KO_WORKSPACE } from './workspace-texts';

type Table = Record<string, string>;
type ChunkCode = Exclude<LanguageCode, 'en'>;

/** Texts that stay as written in every language: the product's own names and codes. */
const KEEP_AS_WRITTEN = new Set(['Tidewren', 'Google Play', 'App Store', 'CPU', 'USD']);

const catalogue = collectCatalogue();
const chunkFiles = import.meta.glob<LocaleChunk & { default: LocaleChunk }>('./locales/*.ts', { eager: true });
const chunkOf = (code: ChunkCode): LocaleChunk => chunkFiles[`./locales/${code}.ts`]!.default;

const placeholders = (text: string) => [...new Set([...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]!))].sort().join(',');
const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);
const needsText = (english: string) => /\p{L}/u.test(english) && !KEEP_AS_WRITTEN.has(english);

const counted = new Set(catalogue.counted);
/** A form of a counted sentence may name its count in words ("قبل يومين"), so it may leave the count out. */
const placeholdersFit = (text: string, source: string, key: string) =>
  counted.has(key) || /\.(zero|one|two|few|many|other)$/.test(key)
    ? placeholders(text).split(',').every((name) => name === '' || placeholders(source).split(',').includes(name))
    : placeholders(text) === placeholders(source);

/** What one table of a language lacks or gets wrong, against its English table. */
function problemsOf(kind: string, english: Table, given: Table, keyed: boolean): string[] {
  const missing: string[] = [];
  const wrong: string[] = [];
  for (const [key, source] of Object.entries(english)) {
    if (!own(given, key)) {
      if (needsText(source)) missing.push(key);
      continue;
    }
    const text = given[key];
    if (typeof text !== 'string' || text.trim() === '') wrong.push(`${key} (empty)`);
    else if (keyed && text === key) wrong.push(`${key} (the key itself)`);
    else if (!placeholdersFit(text, source, key)) wrong.push(`${key} ({${placeholders(text)}} for {${placeholders(source)}})`);
  }
  const first = (list: string[]) => list.slice(0, 4).map((k) => JSON.stringify(k)).join(', ') + (list.length > 4 ? ', …' : '');
  const out: string[] = [];
  if (missing.length > 0) out.push(`${kind}: ${missing.length} missing (${first(missing)})`);
  if (wrong.length > 0) out.push(`${kind}: ${wrong.length} wrong (${first(wrong)})`);
  return out;
}

const phrases: Table = Object.fromEntries(Object.keys(catalogue.tx).map((p) => [p, p]));

/** The phrases a language words: the forms of counted sentences only for the plural categories it uses. */
function phrasesFor(code: LanguageCode): Table {
  const categories = new Set<string>(wholeCountCategories(code));
  return Object.fromEntries(
    Object.entries(phrases).filter(([p]) => {
      const end = p.indexOf(CATEGORY_END);
      return end < 0 || !counted.has(p) || categories.has(p.slice(0, end));
    }),
  );
}

/** The counted keyed texts of a table: each base that has a ".one" and an ".other" key. */
const countedBases = (table: Table) => Object.keys(table).filter((k) => k.endsWith('.other') && own(table, k.replace(/other$/, 'one'))).map((k) => k.slice(0, -'.other'.length));

/** The plural forms of the counted keyed texts the language uses but does not word. */
function missingForms(code: LanguageCode, kind: string, english: Table, given: Table): string[] {
  const missing = countedBases(english).flatMap((base) => wholeCountCategories(code).map((c) => `${base}.${c}`)).filter((k) => !own(given, k));
  return missing.length > 0 ? [`${kind}: plural forms missing (${missing.join(', ')})`] : [];
}

describe('the catalogue of English texts', () => {
  it('reads the keyed tables and the phrases of the screens, marked tables included', () => {
    expect(catalogue.strings).toEqual(EN_STRINGS);
    expect(catalogue.billing).toEqual(EN_BILLING);
    expect(catalogue.workspace).toEqual(EN_WORKSPACE);
    // A stage title, an error sentence of a phrase table and a presence word are defined away from their lookup.
    for (const p of ['Backlog', 'Only workspace admins can do that.', 'offline', 'Verified · {score}']) expect(catalogue.tx, p).toHaveProperty([p]);
  });

  it('finds literal phrases, marks and lookups of a variable', () => {
    const source = [
      "tx(done ? 'Saved.' : 'Saving…');",
      "translateText(lang, 'Hello {name}', { name: 'Ana' });",
      "const STAGE = { title: phrase('Queued') };",
      "const ERRORS = phraseTable({ nope: 'Not allowed.', later: cond ? 'Wait.' : 'Soon.' });",
      'tx(STAGE.title);',
      "ignored('Not a phrase');",
    ].join('\n');
    const found = phrasesOf(parseSource('probe.ts', source), 'features/probe.ts');
    expect(found.phrases.sort()).toEqual(['Hello {name}', 'Not allowed.', 'Queued', 'Saved.', 'Saving…', 'Soon.', 'Wait.']);
    expect(found.dynamic).toEqual(['features/probe.ts:5: STAGE.title']);
  });
});

describe('every language has every text', () => {
  it('Korean is compiled in whole: its chunk carries phrase translations only', () => {
    const korean = [
      ...problemsOf('keyed', EN_STRINGS, COMPILED_STRINGS.ko ?? {}, true),
      ...problemsOf('billing', EN_BILLING, KO_BILLING, true),
      ...problemsOf('workspace', EN_WORKSPACE, KO_WORKSPACE, true),
    ];
    expect(korean.join('\n') || 'complete').toBe('complete');
    const chunk = chunkOf('ko');
    expect([chunk.strings, chunk.billing, chunk.workspace]).toEqual([{}, {}, {}]);
  });

  it.each(LOCALE_CODES)('%s, after its chunk is merged', async (code) => {
    await loadLocale(code);
    expect(isLocaleMerged(code)).toBe(true);
    const chunk = chunkOf(code);
    const compiled = COMPILED_STRINGS[code] ?? {};
    // The built dictionaries are English overwritten by what the language supplies.
    expect(dictionaries[code]).toEqual({ ...EN_STRINGS, ...compiled, ...chunk.strings });
    expect(billingTexts[code]).toEqual({ ...EN_BILLING, ...(code === 'ko' ? KO_BILLING : chunk.billing) });
    expect(workspaceTexts[code]).toEqual({ ...EN_WORKSPACE, ...(code === 'ko' ? KO_WORKSPACE : chunk.workspace) });
    const report = [
      ...(code === 'ko' ? [] : problemsOf('keyed', EN_STRINGS, { ...compiled, ...chunk.strings }, true)),
      ...(code === 'ko' ? [] : problemsOf('billing', EN_BILLING, chunk.billing, true)),
      ...(code === 'ko' ? [] : problemsOf('workspace', EN_WORKSPACE, chunk.workspace, true)),
      ...(code === 'ko' ? [] : missingForms(code, 'billing', EN_BILLING, chunk.billing)),
      ...(code === 'ko' ? [] : missingForms(code, 'workspace', EN_WORKSPACE, chunk.workspace)),
      ...problemsOf('phrases', phrasesFor(code), Object.fromEntries(txTable[code]), false),
    ];
    expect(report.length === 0 ? 'complete' : `${code}:\n  ${report.join('\n  ')}`).toBe('complete');
  });
});
