import { useEffect, useState } from 'react';

export type Theme = 'light' | 'dark' | 'system';

export const THEME_KEY = 'tw:theme';
export const THEME_EVENT = 'tw:theme';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored theme; anything else, or storage that fails, reads as "system". */
export function storedTheme(): Theme {
  try {
    const value = storage()?.getItem(THEME_KEY);
    return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
  } catch {
    return 'system';
  }
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia('(prefers-color-scheme: dark)') : null;
  } catch {
    return null;
  }
}

/** The theme in effect: "system" settles on the system's colour-scheme preference. */
export function effectiveTheme(theme: Theme = storedTheme()): 'light' | 'dark' {
  if (theme !== 'system') return theme;
  return darkQuery()?.matches ? 'dark' : 'light';
}

function apply(theme: Theme): void {
  globalThis.document?.documentElement.setAttribute('data-theme', effectiveTheme(theme));
}

export function setTheme(theme: Theme): void {
  try {
    storage()?.setItem(THEME_KEY, theme);
  } catch {
    // The theme still applies to this page.
  }
  apply(theme);
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent<Theme>(THEME_EVENT, { detail: theme }));
}

let watching = false;

/** Applies the theme at load and follows the system's preference while the theme is "system". */
export function initTheme(): void {
  apply(storedTheme());
  if (watching) return;
  try {
    const query = darkQuery();
    if (!query) return;
    query.addEventListener('change', () => {
      if (storedTheme() === 'system') apply('system');
    });
    watching = true;
  } catch {
    // Without a watch the theme stays as applied.
  }
}

export function useTheme(): [Theme, (theme: Theme) => void] {
  const [theme, setLocal] = useState<Theme>(storedTheme);
  useEffect(() => {
    const onTheme = (event: Event) => setLocal((event as CustomEvent<Theme>).detail);
    window.addEventListener(THEME_EVENT, onTheme);
    return () => window.removeEventListener(THEME_EVENT, onTheme);
  }, []);
  return [theme, setTheme];
}
