import { renderHook, act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectiveTheme, initTheme, setTheme, storedTheme, THEME_KEY, useTheme } from './theme';

let prefersDark = false;
const changeListeners: (() => void)[] = [];

beforeEach(() => {
  prefersDark = false;
  changeListeners.length = 0;
  localStorage.clear();
  vi.stubGlobal('matchMedia', (query: string) => ({
    media: query,
    get matches() {
      return prefersDark;
    },
    addEventListener: (_: string, fn: () => void) => changeListeners.push(fn),
    removeEventListener: () => undefined,
  }));
});

afterEach(() => vi.unstubAllGlobals());

const applied = () => document.documentElement.getAttribute('data-theme');
const systemChanges = (dark: boolean) => {
  prefersDark = dark;
  for (const fn of changeListeners) fn();
};

describe('the theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['sepia', 'system'],
    [null, 'system'],
  ])('a stored %j reads as %s', (stored, theme) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(storedTheme()).toBe(theme);
  });

  it('reads as system when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(storedTheme()).toBe('system');
  });

  it('settles "system" on the system preference', () => {
    expect(effectiveTheme('system')).toBe('light');
    prefersDark = true;
    expect(effectiveTheme('system')).toBe('dark');
    expect(effectiveTheme('light')).toBe('light');
  });

  it('follows the system only while the theme is "system"', () => {
    initTheme();
    expect(applied()).toBe('light');
    systemChanges(true);
    expect(applied()).toBe('dark');
    setTheme('light');
    systemChanges(false);
    systemChanges(true);
    expect(applied()).toBe('light');
    setTheme('system');
    expect(applied()).toBe('dark');
  });

  it('stores the choice, applies it and tells every hook', () => {
    const { result } = renderHook(() => useTheme());
    expect(result.current[0]).toBe('system');
    act(() => setTheme('dark'));
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
    expect(applied()).toBe('dark');
    expect(result.current[0]).toBe('dark');
  });
});
