// A language picked on the page reaches both the shell (its menus and tray,
// through "language_set") and the account on the server ("/me/language").
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../tests/fakes/shell';
import { pushLanguageToShell } from '../host/push-language';
import { setTokenStore } from '../shared/api/token-store';
import { LanguagePicker } from '../shared/i18n/language-picker';
import { LANGUAGE_DIRTY_KEY, resetLanguageStateForTesting, resolvedLanguage, subscribeLanguage } from '../shared/i18n/language-state';

function serverAnswers(status: number) {
  const fetchMock = vi.fn(async () => (status === 204 ? new Response(null, { status }) : new Response('{"error":"unauthenticated"}', { status })));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const posted = (fetchMock: ReturnType<typeof serverAnswers>) =>
  fetchMock.mock.calls.map((call) => {
    const [url, init] = call as unknown as [string, RequestInit];
    return [url, init.method, JSON.parse(String(init.body))];
  });

let stop: () => void = () => undefined;

beforeEach(() => {
  localStorage.clear();
  resetLanguageStateForTesting();
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['en-US']);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
  setTokenStore({ get: () => 'token', set: () => undefined, clear: () => undefined });
});
afterEach(() => {
  cleanup();
  stop();
  vi.unstubAllGlobals();
});

describe('picking a language', () => {
  async function pick(value: string) {
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    await act(async () => {
      fireEvent.change(select, { target: { value } });
    });
  }

  it('relabels the shell and stores the choice with the account, "system" included', async () => {
    const shell = new FakeShell();
    stop = pushLanguageToShell(shell, resolvedLanguage, subscribeLanguage);
    const fetchMock = serverAnswers(204);
    render(<LanguagePicker />);
    await pick('de');
    await pick('system');
    expect(shell.commands.filter((c) => c.command === 'language_set').map((c) => c.args)).toEqual([{ language: 'en' }, { language: 'de' }, { language: 'en' }]);
    expect(posted(fetchMock)).toEqual([
      ['/api/me/language', 'POST', { language: 'de' }],
      ['/api/me/language', 'POST', { language: 'system' }],
    ]);
    expect(localStorage.getItem(LANGUAGE_DIRTY_KEY)).toBeNull();
    expect(screen.getByRole('combobox', { name: 'Language' })).toBeTruthy();
  });

  it('relabels the shell even when the server cannot be told, and keeps the choice pending for it', async () => {
    const shell = new FakeShell({ language_set: () => Promise.reject('language: unknown') });
    stop = pushLanguageToShell(shell, resolvedLanguage, subscribeLanguage);
    serverAnswers(401);
    render(<LanguagePicker />);
    await pick('ja');
    expect(shell.commands.map((c) => c.args)).toEqual([{ language: 'en' }, { language: 'ja' }]);
    expect(localStorage.getItem(LANGUAGE_DIRTY_KEY)).toBe('1');
    expect(document.documentElement.lang).toBe('ja');
  });
});
