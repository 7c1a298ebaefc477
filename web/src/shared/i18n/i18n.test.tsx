import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTokenStore } from '../api/token-store';
import { COMPILED_STRINGS } from './compiled';
import { dictionaries, txTable } from './dictionaries';
import { useLanguage, useTx, useTxRich } from './hooks';
import { LanguagePicker } from './language-picker';
import {
  getDictionaryVersion,
  getLanguagePreference,
  LANGUAGE_DIRTY_KEY,
  LANGUAGE_KEY,
  resetLanguageStateForTesting,
  resolvedLanguage,
  setLanguagePreference,
  setSystemLocales,
  startLanguageTracking,
  subscribeLanguage,
} from './language-state';
import { languageCodeFor, LANGUAGES, LOCALE_CODES, normalizeLanguageTag, type LanguageCode } from './languages';
import { isLocaleMerged, loadLocale, setChunkImporterForTesting, startLocaleWatcher } from './load-locale';
import { chooseLanguage, onServerLanguage, reconcileLanguage, syncLanguageWithServer } from './server-sync';
import { errorText, isolatedRuns, t, translateText } from './translate';

/** The browser's languages become `list`, and the browser says so, as it does when they change. */
function browserLanguages(list: string[]) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(list);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(list[0] ?? '');
  window.dispatchEvent(new Event('languagechange'));
}

beforeEach(() => {
  localStorage.clear();
  resetLanguageStateForTesting();
  setChunkImporterForTesting(null);
  browserLanguages([]);
});
afterEach(() => {
  vi.unstubAllGlobals();
  setChunkImporterForTesting(null);
});

describe('language tags', () => {
  it.each([
    ['zh-Hant-TW', 'zh-TW'],
    ['zh-HK', 'zh-TW'],
    ['zh_mo', 'zh-TW'],
    ['zh-Hans-CN', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['pt_BR', 'pt'],
    ['de-AT', 'de'],
    [' EN-us ', 'en'],
    ['tl', 'fil'],
    ['fil-PH', 'fil'],
    ['in', 'id'],
    ['ZH_hant', 'zh-TW'],
    ['iw', undefined],
    ['nb', undefined],
    ['nb-NO', undefined],
    ['', undefined],
    [null, undefined],
  ])('%j -> %s', (tag, code) => {
    expect(normalizeLanguageTag(tag)).toBe(code);
    expect(languageCodeFor(tag)).toBe(code ?? 'en');
  });

  it('lists twenty languages with English first and a chunk for each other one', () => {
    expect(LANGUAGES.map((l) => l.code)).toEqual(['en', 'ko', 'ja', 'th', 'vi', 'id', 'ms', 'zh-CN', 'zh-TW', 'ar', 'de', 'es', 'fil', 'fr', 'hi', 'pl', 'pt', 'ru', 'tr', 'uk']);
    expect(LOCALE_CODES).not.toContain('en');
    expect(LOCALE_CODES).toHaveLength(19);
  });
});

describe('resolving the language', () => {
  it.each([
    [['zh-Hant-TW', 'en'], [], 'zh-TW'],
    [['pt_BR'], [], 'pt'],
    [['nb-NO', 'da'], [], 'en'],
    [[], ['nb', 'fr-CA'], 'fr'],
    [['xx'], ['ko-KR'], 'ko'],
  ])('shell %j, browser %j -> %s', (shell, browser, code) => {
    browserLanguages(browser);
    setSystemLocales(shell);
    expect(resolvedLanguage()).toBe(code);
  });

  it('follows the system languages as they change, however often it is asked between changes', () => {
    const settle = () => Array.from({ length: 3 }, () => resolvedLanguage());
    browserLanguages(['de-AT']);
    expect(settle()).toEqual(['de', 'de', 'de']);
    browserLanguages(['ko-KR']);
    expect(settle()).toEqual(['ko', 'ko', 'ko']);
    setSystemLocales(['ja-JP']);
    expect(settle()).toEqual(['ja', 'ja', 'ja']);
    setSystemLocales([]);
    expect(resolvedLanguage()).toBe('ko');
    browserLanguages([]);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('fr-FR');
    window.dispatchEvent(new Event('languagechange'));
    expect(resolvedLanguage()).toBe('fr');
  });

  it('once it follows other windows and the browser, reads the stored choice and the browser once between changes', () => {
    startLanguageTracking();
    const reads = vi.spyOn(Storage.prototype, 'getItem');
    browserLanguages(['de-AT']);
    const languages = vi.spyOn(navigator, 'languages', 'get');
    languages.mockClear();
    expect(Array.from({ length: 5 }, () => resolvedLanguage())).toEqual(['de', 'de', 'de', 'de', 'de']);
    expect(reads.mock.calls.filter(([key]) => key === LANGUAGE_KEY).length).toBeLessThanOrEqual(1);
    expect(languages.mock.calls.length).toBeLessThanOrEqual(1);
    // Another window's choice, then the browser's change while back on "system", are taken up at once.
    window.dispatchEvent(new StorageEvent('storage', { key: LANGUAGE_KEY, newValue: 'fr' }));
    expect(resolvedLanguage()).toBe('fr');
    window.dispatchEvent(new StorageEvent('storage', { key: LANGUAGE_KEY, newValue: 'system' }));
    browserLanguages(['ko-KR']);
    expect(resolvedLanguage()).toBe('ko');
    reads.mockRestore();
  });

  it('reads an unknown stored value as "system" and a stored code as the choice', () => {
    localStorage.setItem(LANGUAGE_KEY, 'xx');
    expect(getLanguagePreference()).toBe('system');
    localStorage.setItem(LANGUAGE_KEY, 'ja');
    expect(getLanguagePreference()).toBe('ja');
    expect(resolvedLanguage()).toBe('ja');
  });

  it('leaves the document attributes alone when a subscription or notification changes nothing', async () => {
    setLanguagePreference('de');
    const changed: string[] = [];
    const watcher = new MutationObserver((records) => changed.push(...records.map((r) => r.attributeName ?? '')));
    watcher.observe(document.documentElement, { attributes: true });
    const offs = Array.from({ length: 50 }, () => subscribeLanguage(() => {}));
    setLanguagePreference('de');
    await Promise.resolve();
    expect(changed).toEqual([]);
    setLanguagePreference('ar');
    await Promise.resolve();
    expect(changed.sort()).toEqual(['dir', 'lang']);
    watcher.disconnect();
    for (const off of offs) off();
  });

  it('sets the document language and direction on every change', () => {
    setLanguagePreference('ar');
    expect(document.documentElement.lang).toBe('ar');
    expect(document.documentElement.dir).toBe('rtl');
    setLanguagePreference('de');
    expect(document.documentElement.dir).toBe('ltr');
    setLanguagePreference('nonsense');
    expect(getLanguagePreference()).toBe('system');
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe('system');
  });

  it('follows a choice made in another window and the browser while on "system"', () => {
    startLanguageTracking();
    const fn = vi.fn();
    const off = subscribeLanguage(fn);
    setLanguagePreference('ko');
    fn.mockClear();
    window.dispatchEvent(new StorageEvent('storage', { key: LANGUAGE_KEY, newValue: 'fr' }));
    expect(getLanguagePreference()).toBe('fr');
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(getLanguagePreference()).toBe('system');
    window.dispatchEvent(new StorageEvent('storage', { key: 'other' }));
    expect(fn).toHaveBeenCalledTimes(2);
    window.dispatchEvent(new Event('languagechange'));
    expect(fn).toHaveBeenCalledTimes(3);
    setLanguagePreference('de');
    window.dispatchEvent(new Event('languagechange'));
    expect(fn).toHaveBeenCalledTimes(4);
    off();
  });

  it('ignores changes of another window\'s session storage', () => {
    startLanguageTracking();
    const fn = vi.fn();
    const off = subscribeLanguage(fn);
    setLanguagePreference('ja');
    fn.mockClear();
    window.dispatchEvent(new StorageEvent('storage', { key: null, storageArea: sessionStorage }));
    window.dispatchEvent(new StorageEvent('storage', { key: LANGUAGE_KEY, newValue: 'fr', storageArea: sessionStorage }));
    expect(getLanguagePreference()).toBe('ja');
    expect(fn).not.toHaveBeenCalled();
    window.dispatchEvent(new StorageEvent('storage', { key: LANGUAGE_KEY, newValue: 'fr', storageArea: localStorage }));
    expect(getLanguagePreference()).toBe('fr');
    expect(fn).toHaveBeenCalledTimes(1);
    off();
  });
});

describe('lookups', () => {
  it('t answers the key for a missing key and keeps placeholders without a value', () => {
    expect(t('en', 'no.such.key')).toBe('no.such.key');
    expect(t('en', 'shell.update', { version: '1.2.3' })).toBe('Version 1.2.3 is available. Restart to install it.');
    expect(t('en', 'shell.update')).toBe('Version {version} is available. Restart to install it.');
    expect(t('en', 'shell.update', { version: null })).toBe('Version {version} is available. Restart to install it.');
    expect(t('en', 'constructor')).toBe('constructor');
  });

  it('other languages start from English and use their compiled-in texts', () => {
    expect(t('ko', 'ui.language')).toBe('언어');
    expect(t('fr', 'shell.dismiss')).toBe('Dismiss');
    expect(Object.keys(dictionaries.fr).sort()).toEqual(Object.keys(dictionaries.en).sort());
  });

  it('translateText uses the phrase table and fills placeholders only when values are given', () => {
    txTable.es.set('Hello {name}', 'Hola {name}');
    expect(translateText('es', 'Hello {name}', { name: 'Ana' })).toBe('Hola Ana');
    expect(translateText('es', 'Hello {name}')).toBe('Hola {name}');
    expect(translateText('es', 'Untranslated {x}', { y: 1 })).toBe('Untranslated {x}');
    txTable.es.clear();
  });

  it('isolates filled-in values in right-to-left text only', () => {
    txTable.ar.set('Sign out ({name})', 'تسجيل الخروج ({name})');
    expect(translateText('ar', 'Sign out ({name})', { name: 'ada@' })).toBe('تسجيل الخروج (\u2068ada@\u2069)');
    expect(translateText('de', 'Sign out ({name})', { name: 'ada@' })).toBe('Sign out (ada@)');
    txTable.ar.clear();
  });

  it.each([
    ['{done}/{total} tasks done', 'المهام المنجزة: {done}/{total}', { done: 3, total: 10 }, 'المهام المنجزة: \u20683/10\u2069'],
    ['Message #{channel}', 'راسل #{channel}', { channel: 'general' }, 'راسل \u2068#general\u2069'],
    ['Profile · @{handle}', 'الملف الشخصي · @{handle}', { handle: 'ada' }, 'الملف الشخصي · \u2068@ada\u2069'],
    ['{n} of {total}', '{n} من {total}', { n: 2, total: 5 }, '\u20682\u2069 من \u20685\u2069'],
    ['{done}/{total}', '{done}/{total}', { done: 3 }, '\u20683/{total}\u2069'],
    ['#{name}', '#{name}', { other: 'x' }, '#{name}'],
    ['@{actor} set the progress to {to}%', 'ضبط @{actor} التقدّم على {to}%', { actor: 'ada', to: 40 }, 'ضبط \u2068@ada\u2069 التقدّم على \u206840%\u2069'],
    ['{percent}% failed', 'فشل {percent}٪', { percent: 15 }, 'فشل \u206815٪\u2069'],
    ['+{count} by humans', '+{count} من البشر', { count: 2 }, '\u2068+2\u2069 من البشر'],
  ])('isolates the whole run of %j in right-to-left text', (phrase, arabic, values, shown) => {
    txTable.ar.set(phrase, arabic);
    expect(translateText('ar', phrase, values)).toBe(shown);
    txTable.ar.clear();
  });

  it('lists runs whole, in the order of the line', () => {
    expect(isolatedRuns('en', ['@scout 1', '@a2 3'])).toBe('@scout 1, @a2 3');
    expect(isolatedRuns('ar', ['@scout 1', '@a2 3'])).toBe('\u2067\u2068@scout 1\u2069\u060c \u2068@a2 3\u2069\u2069');
  });

  it('a phrase with a context is a phrase of its own, and reads as its English word where untranslated', () => {
    txTable.es.set('Open', 'Abrir');
    txTable.es.set('state\u0004Open', 'Abierto');
    expect(translateText('es', 'Open')).toBe('Abrir');
    expect(translateText('es', 'state\u0004Open')).toBe('Abierto');
    expect(translateText('fr', 'state\u0004Open')).toBe('Open');
    expect(translateText('en', 'state\u0004{count} open', { count: 3 })).toBe('3 open');
    txTable.es.clear();
  });

  it.each([
    ['rate_limited', 'Too many requests. Try again in a moment.'],
    ['unknown_code', 'Something went wrong. Try again.'],
    [null, 'Something went wrong. Try again.'],
    [undefined, 'Something went wrong. Try again.'],
    ['', 'Something went wrong. Try again.'],
  ])('errorText(%j)', (code, text) => {
    expect(errorText(code, 'en')).toBe(text);
  });

  it('every language carries every error text of English', () => {
    const errorKeys = (code: LanguageCode) => Object.keys(dictionaries[code]).filter((k) => k.startsWith('error.')).sort();
    expect(errorKeys('en').length).toBeGreaterThanOrEqual(27);
    for (const { code } of LANGUAGES) expect(errorKeys(code), code).toEqual(errorKeys('en'));
  });
});

describe('loadLocale', () => {
  it('imports a chunk once while in flight, merges it and notifies once', async () => {
    let release!: () => void;
    const importer = vi.fn(
      () =>
        new Promise<{ default: { strings: Record<string, string>; billing: Record<string, string>; workspace: Record<string, string>; tx: Record<string, string> } }>(
          (resolve) => {
            release = () => resolve({ default: { strings: { 'shell.dismiss': 'Schließen' }, billing: {}, workspace: {}, tx: { Reload: 'Neu laden' } } });
          },
        ),
    );
    setChunkImporterForTesting(importer);
    const fn = vi.fn();
    subscribeLanguage(fn);
    const a = loadLocale('de');
    const b = loadLocale('de');
    expect(a).toBe(b);
    release();
    await a;
    expect(importer).toHaveBeenCalledTimes(1);
    expect(isLocaleMerged('de')).toBe(true);
    expect(t('de', 'shell.dismiss')).toBe('Schließen');
    expect(translateText('de', 'Reload')).toBe('Neu laden');
    expect(fn).toHaveBeenCalledTimes(1);
    await loadLocale('de');
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it('leaves a failed language partly English and tries again at the next call; English needs no chunk', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const importer = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce({ strings: {}, billing: {}, workspace: {}, tx: {} });
    setChunkImporterForTesting(importer);
    await loadLocale('ja');
    expect(isLocaleMerged('ja')).toBe(false);
    expect(warn).toHaveBeenCalled();
    await loadLocale('ja');
    expect(isLocaleMerged('ja')).toBe(true);
    await loadLocale('en');
    expect(importer).toHaveBeenCalledTimes(2);
  });

  it('a failed load shows English, never a blank, and the watcher tries again at the next notification', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    let fail = true;
    const importer = vi.fn(async () => {
      if (fail) throw new Error('offline');
      return { default: { strings: { 'error.not_found': '見つかりません。' }, billing: {}, workspace: {}, tx: { Reload: '再読み込み' } } };
    });
    setChunkImporterForTesting(importer);
    txTable.ja.set('Already known', '既知');
    setLanguagePreference('ja');
    await startLocaleWatcher();
    expect(isLocaleMerged('ja')).toBe(false);
    expect(t('ja', 'error.not_found')).toBe('Not found.');
    expect(translateText('ja', 'Reload')).toBe('Reload');
    const version = getDictionaryVersion();
    fail = false;
    // Any notification (here the system locales arriving) makes the watcher try again.
    setSystemLocales(['ja-JP']);
    expect(importer).toHaveBeenCalledTimes(2);
    await loadLocale('ja');
    expect(importer).toHaveBeenCalledTimes(2);
    expect(isLocaleMerged('ja')).toBe(true);
    expect(getDictionaryVersion()).toBe(version + 1);
    expect(t('ja', 'error.not_found')).toBe('見つかりません。');
    expect(translateText('ja', 'Reload')).toBe('再読み込み');
    // A merge adds to the phrases the language had.
    expect(translateText('ja', 'Already known')).toBe('既知');
    txTable.ja.clear();
  });

  it('loads the real chunk of a language', async () => {
    await loadLocale('uk');
    expect(isLocaleMerged('uk')).toBe(true);
  });
});

describe('keeping the choice with the account', () => {
  it.each([
    [undefined, false, 'fr', 'none'],
    [undefined, true, 'fr', 'none'],
    ['fr', true, 'fr', 'settle'],
    ['system', true, 'system', 'settle'],
    ['fr', true, 'de', 'push'],
    [null, true, 'system', 'push'],
    ['fr', false, 'fr', 'none'],
    ['fr', false, 'de', 'apply'],
    ['system', false, 'de', 'apply'],
    [null, false, 'system', 'none'],
    [null, false, 'de', 'push'],
  ] as const)('server %j, dirty %s, local %s -> %s', (server, dirty, local, action) => {
    expect(reconcileLanguage(server, dirty, local)).toBe(action);
  });

  function serverAnswers(ok: boolean) {
    const fetchMock = vi.fn(async () => (ok ? new Response(null, { status: 204 }) : new Response('{"error":"unauthenticated"}', { status: 401 })));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  it('a choice made while signed out is posted after sign-in to an account without a language', async () => {
    setTokenStore({ get: () => null, set: () => undefined, clear: () => undefined });
    serverAnswers(false);
    expect(await chooseLanguage('ko')).toBe(false);
    expect(localStorage.getItem(LANGUAGE_DIRTY_KEY)).toBe('1');
    const fetchMock = serverAnswers(true);
    const told = vi.fn();
    const off = onServerLanguage(told);
    expect(await syncLanguageWithServer(null)).toBe('push');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/me/language');
    expect(JSON.parse(init.body as string)).toEqual({ language: 'ko' });
    expect(localStorage.getItem(LANGUAGE_DIRTY_KEY)).toBeNull();
    expect(told).toHaveBeenCalledWith('ko');
    off();
  });

  it('a device without a pending choice takes the account language', async () => {
    expect(await syncLanguageWithServer('fr')).toBe('apply');
    expect(resolvedLanguage()).toBe('fr');
    expect(await syncLanguageWithServer('klingon')).toBe('none');
    expect(resolvedLanguage()).toBe('fr');
  });
});

describe('components and hooks', () => {
  function Probe() {
    const lang = useLanguage();
    const tx = useTx();
    const rich = useTxRich();
    return (
      <div>
        <span data-testid="lang">{lang}</span>
        <span data-testid="tx">{tx('Reload')}</span>
        <span data-testid="rich">{rich('Signed in as {name} on {team}', { name: <b>Ana</b> }, { team: 'Blue' })}</span>
      </div>
    );
  }

  it('re-renders on a language change and replaces placeholders by elements', () => {
    setLanguagePreference('en');
    render(<Probe />);
    expect(screen.getByTestId('lang').textContent).toBe('en');
    expect(screen.getByTestId('rich').innerHTML).toBe('Signed in as <b>Ana</b> on Blue');
    txTable.pl.set('Reload', 'Odśwież');
    act(() => setLanguagePreference('pl'));
    expect(screen.getByTestId('lang').textContent).toBe('pl');
    expect(screen.getByTestId('tx').textContent).toBe('Odśwież');
    txTable.pl.clear();
  });

  it('the picker shows "system" with the language it settles on and posts a change', async () => {
    browserLanguages(['de-DE']);
    const fetchMock = vi.fn(async () => new Response(null, { status: 204 }));
    vi.stubGlobal('fetch', fetchMock);
    render(<LanguagePicker description />);
    // The system settles on German, so the picker speaks German.
    const select = screen.getByRole('combobox', { name: 'Sprache' }) as HTMLSelectElement;
    expect(select.value).toBe('system');
    expect(select.options[0]!.textContent).toBe('Systemstandard (Deutsch)');
    expect(select.title).toBe('Systemstandard (Deutsch)');
    expect(select.options).toHaveLength(21);
    expect(select.options[2]!.lang).toBe('ko');
    expect(screen.getByText(t('de', 'ui.chooseYourDisplayLanguageThisIsSavedOnThisDevice')).id).toBe(select.getAttribute('aria-describedby'));
    await act(async () => {
      fireEvent.change(select, { target: { value: 'es' } });
    });
    expect(getLanguagePreference()).toBe('es');
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('the compact picker hides its label text but keeps it for assistive technology', () => {
    browserLanguages(['en-GB']);
    render(<LanguagePicker compact />);
    const select = screen.getByRole('combobox', { name: 'Language' }) as HTMLSelectElement;
    expect(select.options[0]!.textContent).toBe('English · System default');
  });
});

describe('the compiled-in texts', () => {
  const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]).sort();

  it('Korean has every English key, with the same placeholders', () => {
    for (const [key, english] of Object.entries(dictionaries.en)) {
      const korean = dictionaries.ko[key]!;
      expect(korean, key).not.toBe(english);
      expect(placeholders(korean), key).toEqual(placeholders(english));
    }
  });

  it.each([
    ['stats.label', 'Send anonymous usage statistics (optional)', '익명 사용 통계 보내기 (선택)'],
    ['login.helpTrouble', 'Having trouble signing in?', '로그인에 문제가 있나요?'],
    ['login.helpThanks', "Thanks — we'll look into it.", '감사합니다. 살펴보겠습니다.'],
    ['ui.openMenu', 'Open menu', '메뉴 열기'],
    ['ui.cancel', 'Cancel', '취소'],
  ])('the screens\' key %s has its English and Korean text, and elsewhere the compiled-in text or English', (key, english, korean) => {
    expect(t('en', key)).toBe(english);
    expect(t('ko', key)).toBe(korean);
    expect(t('de', key)).toBe(COMPILED_STRINGS.de?.[key] ?? english);
  });

  it('no language has a key that English lacks', () => {
    for (const { code } of LANGUAGES) {
      for (const key of Object.keys(dictionaries[code])) expect(Object.prototype.hasOwnProperty.call(dictionaries.en, key), `${code} ${key}`).toBe(true);
    }
  });
});
