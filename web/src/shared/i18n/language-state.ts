import { isLanguageCode, normalizeLanguageTag, type LanguageCode, type LanguagePreference } from './languages';

export const LANGUAGE_KEY = 'tw:language';
export const LANGUAGE_DIRTY_KEY = 'tw:language:dirty';

let cachedPreference: LanguagePreference | null = null;
let systemLocales: string[] = [];
const subscribers = new Set<() => void>();
let dictionaryVersion = 0;
let tracking = false;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readStoredPreference(): LanguagePreference {
  try {
    const value = storage()?.getItem(LANGUAGE_KEY);
    return isLanguageCode(value) ? value : 'system';
  } catch {
    return 'system';
  }
}

// Every text on the page asks for the language on each render. Once the page follows other windows' storage
// and the browser's language changes (`startLanguageTracking`), the stored choice and the browser's list are
// read once and kept until one of those says they changed; before that they are read on every call.
let browserList: string[] | null = null;

/** The choice made on this device: a language code or "system". */
export function getLanguagePreference(): LanguagePreference {
  if (cachedPreference !== null) return cachedPreference;
  const stored = readStoredPreference();
  if (tracking) cachedPreference = stored;
  return stored;
}

function browserLanguages(): string[] {
  if (browserList) return browserList;
  const nav = globalThis.navigator as Navigator | undefined;
  if (!nav) return [];
  const list = Array.isArray(nav.languages) ? [...nav.languages] : [];
  if (typeof nav.language === 'string') list.push(nav.language);
  if (tracking) browserList = list;
  return list;
}

// What the system settles on is worked out again only when the shell's list or the browser's languages changed.
let settled: { shell: string[]; list: string[]; browser: string; code: LanguageCode } | null = null;

/** The language the system settles on: the first shell or browser tag that maps to one, else English. */
export function systemLanguage(): LanguageCode {
  const browser = browserLanguages();
  if (settled && settled.shell === systemLocales && settled.list === browser) return settled.code;
  const browserKey = browser.join(',');
  if (settled && settled.shell === systemLocales && settled.browser === browserKey) return settled.code;
  let code: LanguageCode = 'en';
  for (const tag of [...systemLocales, ...browser]) {
    const found = normalizeLanguageTag(tag);
    if (found) {
      code = found;
      break;
    }
  }
  settled = { shell: systemLocales, list: browser, browser: browserKey, code };
  return code;
}

/** The language in use: the stored choice, else what the system settles on. */
export function resolvedLanguage(): LanguageCode {
  const preference = getLanguagePreference();
  return preference === 'system' ? systemLanguage() : preference;
}

function applyDocumentLanguage(): void {
  const root = globalThis.document?.documentElement;
  if (!root) return;
  const lang = resolvedLanguage();
  const dir = lang === 'ar' ? 'rtl' : 'ltr';
  // Writing the same value again still counts as a change of the root's attributes, which makes the engine
  // recompute the whole page's style: write only what differs.
  if (root.lang !== lang) root.lang = lang;
  if (root.dir !== dir) root.dir = dir;
}

function notify(): void {
  applyDocumentLanguage();
  for (const fn of [...subscribers]) {
    try {
      fn();
    } catch (err) {
      console.error(err);
    }
  }
}

export function setLanguagePreference(value: LanguagePreference | string): void {
  const next: LanguagePreference = isLanguageCode(value) ? value : 'system';
  cachedPreference = next;
  try {
    storage()?.setItem(LANGUAGE_KEY, next);
  } catch {
    // The choice still holds for this page load.
  }
  notify();
}

/** The shell's preferred languages, in order (non-empty texts only). */
export function setSystemLocales(locales: unknown): void {
  systemLocales = Array.isArray(locales) ? locales.filter((l): l is string => typeof l === 'string' && l !== '') : [];
  notify();
}

export function subscribeLanguage(fn: () => void): () => void {
  // Every mounted text subscribes: only the first subscription starts the tracking.
  if (!tracking) startLanguageTracking();
  subscribers.add(fn);
  return () => {
    subscribers.delete(fn);
  };
}

export function bumpDictionaryVersion(): void {
  dictionaryVersion += 1;
  notify();
}

export function getDictionaryVersion(): number {
  return dictionaryVersion;
}

/** Keeps the document's language and direction current and follows other windows and the system. */
export function startLanguageTracking(): void {
  applyDocumentLanguage();
  if (tracking || typeof window === 'undefined') return;
  tracking = true;
  window.addEventListener('storage', onStorage);
  window.addEventListener('languagechange', onLanguageChange);
}

function onStorage(event: StorageEvent): void {
  // Only local storage holds the choice: another window's session storage
  // (cleared, or using the same key) says nothing about it.
  if (event.storageArea && event.storageArea !== storage()) return;
  // A cleared storage reports a null key: the choice falls back to "system".
  if (event.key !== null && event.key !== LANGUAGE_KEY) return;
  cachedPreference = event.key === null ? 'system' : isLanguageCode(event.newValue) ? event.newValue : 'system';
  notify();
}

function onLanguageChange(): void {
  browserList = null;
  if (getLanguagePreference() === 'system') notify();
}

export function resetLanguageStateForTesting(): void {
  if (tracking && typeof window !== 'undefined') {
    window.removeEventListener('storage', onStorage);
    window.removeEventListener('languagechange', onLanguageChange);
  }
  tracking = false;
  cachedPreference = null;
  browserList = null;
  settled = null;
  systemLocales = [];
  subscribers.clear();
  dictionaryVersion = 0;
}
