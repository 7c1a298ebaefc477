import { LOOPBACK_HOSTS } from '../../shared/api/server-origin';

/** Whether a server-given address may be opened: https, or http on a loopback host. */
export function isOpenableAddress(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && (LOOPBACK_HOSTS as readonly string[]).includes(url.hostname);
}

/**
 * The address where the user approves a device sign-in: told to come back to
 * the application in the shell, with the chosen provider, and, on the invite
 * page, by way of the server's sign-in page so another account can be picked.
 * An address that may not be opened gives null.
 */
export function deviceVerifyUrl(
  address: string,
  { inShell, provider, choose = false }: { inShell: boolean; provider?: string | null; choose?: boolean },
): string | null {
  if (!isOpenableAddress(address)) return null;
  const url = new URL(address);
  if (inShell) url.searchParams.set('return', 'tidewren');
  if (provider) url.searchParams.set('provider', provider);
  if (!choose || url.pathname !== '/activate') return url.href;
  const login = new URL('/login', url.origin);
  login.searchParams.set('next', url.pathname + url.search + url.hash);
  const chosen = url.searchParams.get('provider');
  if (chosen === 'google' || chosen === 'github') login.searchParams.set('provider', chosen);
  return login.href;
}

export interface BlankWindow {
  navigate(url: string): boolean;
  close(): void;
}

/** A window opened at once (before any request, so no pop-up blocker stops it), without a way back to this page. */
export function openBlankWindow(open: typeof window.open = (...args) => window.open(...args)): BlankWindow {
  let win: Window | null = null;
  try {
    win = open('about:blank', '_blank');
    if (win) win.opener = null;
  } catch {
    win = null;
  }
  let closed = false;
  return {
    navigate(url) {
      if (!win || win.closed) return false;
      try {
        win.location.replace(url);
        return true;
      } catch {
        return false;
      }
    },
    close() {
      if (closed) return;
      closed = true;
      try {
        win?.close();
      } catch {
        // Already gone.
      }
    },
  };
}
