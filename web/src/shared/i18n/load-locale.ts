import { billingTexts, dictionaries, txTable, workspaceTexts } from './dictionaries';
import { bumpDictionaryVersion, resolvedLanguage, subscribeLanguage } from './language-state';
import type { LanguageCode } from './languages';
import type { LocaleChunk } from './locale-chunk';

type ChunkCode = Exclude<LanguageCode, 'en'>;
type ChunkModule = { default?: LocaleChunk } & Partial<LocaleChunk>;

/** One dynamic import per language, so each becomes a chunk of its own. */
const CHUNKS: Record<ChunkCode, () => Promise<ChunkModule>> = {
  ko: () => import('./locales/ko'),
  ja: () => import('./locales/ja'),
  th: () => import('./locales/th'),
  vi: () => import('./locales/vi'),
  id: () => import('./locales/id'),
  ms: () => import('./locales/ms'),
  'zh-CN': () => import('./locales/zh-CN'),
  'zh-TW': () => import('./locales/zh-TW'),
  ar: () => import('./locales/ar'),
  de: () => import('./locales/de'),
  es: () => import('./locales/es'),
  fil: () => import('./locales/fil'),
  fr: () => import('./locales/fr'),
  hi: () => import('./locales/hi'),
  pl: () => import('./locales/pl'),
  pt: () => import('./locales/pt'),
  ru: () => import('./locales/ru'),
  tr: () => import('./locales/tr'),
  uk: () => import('./locales/uk'),
};

let importChunk: (code: ChunkCode) => Promise<ChunkModule> = (code) => CHUNKS[code]();
const merged = new Set<LanguageCode>();
const inFlight = new Map<LanguageCode, Promise<void>>();

export function isLocaleMerged(code: LanguageCode): boolean {
  return merged.has(code);
}

/** Adds phrase translations to a language's table. */
export function registerTx(code: LanguageCode, table: Record<string, string>): void {
  const map = txTable[code];
  for (const [phrase, text] of Object.entries(table)) {
    if (typeof text === 'string') map.set(phrase, text);
  }
}

function tableOf(mod: ChunkModule, name: keyof LocaleChunk): Record<string, string> {
  const table = mod[name] ?? mod.default?.[name];
  return table && typeof table === 'object' ? table : {};
}

function merge(code: ChunkCode, mod: ChunkModule): void {
  Object.assign(dictionaries[code], tableOf(mod, 'strings'));
  Object.assign(billingTexts[code], tableOf(mod, 'billing'));
  Object.assign(workspaceTexts[code], tableOf(mod, 'workspace'));
  registerTx(code, tableOf(mod, 'tx'));
  merged.add(code);
  bumpDictionaryVersion();
}

/** Loads and merges a language's chunk once; a failure is forgotten so a later call tries again. */
export function loadLocale(code: LanguageCode): Promise<void> {
  if (code === 'en' || merged.has(code)) return Promise.resolve();
  const pending = inFlight.get(code);
  if (pending) return pending;
  const load = importChunk(code)
    .then((mod) => merge(code, mod))
    .catch((err: unknown) => {
      console.warn('[i18n] could not load language', code, err);
    })
    .finally(() => inFlight.delete(code));
  inFlight.set(code, load);
  return load;
}

let watching = false;
/** Loads the chunk of the language in use now and after every language change. */
export function startLocaleWatcher(): Promise<void> {
  if (!watching) {
    watching = true;
    subscribeLanguage(() => {
      void loadLocale(resolvedLanguage());
    });
  }
  return loadLocale(resolvedLanguage());
}

export function setChunkImporterForTesting(fn: ((code: ChunkCode) => Promise<ChunkModule>) | null): void {
  importChunk = fn ?? ((code) => CHUNKS[code]());
  merged.clear();
  inFlight.clear();
  watching = false;
}
