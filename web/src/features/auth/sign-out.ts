import { tokenStore, type TokenStore } from '../../shared/api/token-store';
import { logOut } from './api/account-calls';

const cleanups = new Set<() => void>();

/** Registers what must go at sign-out (stored drafts and the like); answers the function that removes it. */
export function onSignOut(fn: () => void): () => void {
  cleanups.add(fn);
  return () => {
    cleanups.delete(fn);
  };
}

export interface SignOutDeps {
  logout?: () => Promise<unknown>;
  store?: TokenStore;
  load?: (path: string) => void;
}

/**
 * Signs out: local leftovers first, then the server's session (a failure is
 * ignored), then the token. The page is loaded afresh only once the token's
 * removal has reached its store: in the shell that is a keychain write, and a
 * reload before it was sent would leave the token behind for the next start.
 */
export async function signOut({
  logout = logOut,
  store = tokenStore,
  load = (path) => window.location.assign(path),
}: SignOutDeps = {}): Promise<void> {
  for (const fn of [...cleanups]) {
    try {
      fn();
    } catch (err) {
      console.error(err);
    }
  }
  try {
    await logout();
  } catch {
    // Signed out on this device either way.
  }
  store.clear();
  try {
    await store.flush?.();
  } catch {
    // A store that failed has already gone down to memory.
  }
  load('/login');
}
