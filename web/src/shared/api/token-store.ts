/** Where the page keeps its session token. */
export interface TokenStore {
  get(): string | null;
  set(token: string): void;
  clear(): void;
  /** Settles once every write handed to the store so far has been sent (stores that write at once have none). */
  flush?(): Promise<void>;
}

export const DEFAULT_TOKEN_KEY = 'larkspin.session';

/**
 * A token store over local storage with an in-memory copy: storage that
 * throws (private mode, quota) never breaks sign-in, the token then lives in
 * memory for the page's lifetime.
 */
export function createWebTokenStore(storage?: Storage | null, key: string = DEFAULT_TOKEN_KEY): TokenStore {
  let memory: string | null = null;
  let usable = storage != null;
  return {
    get() {
      if (usable && storage) {
        try {
          return storage.getItem(key);
        } catch {
          usable = false;
        }
      }
      return memory;
    },
    set(token) {
      memory = token;
      if (!storage) return;
      try {
        storage.setItem(key, token);
        usable = true;
      } catch {
        usable = false;
      }
    },
    clear() {
      memory = null;
      if (!storage) return;
      try {
        storage.removeItem(key);
      } catch {
        usable = false;
      }
    },
  };
}

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

let current: TokenStore = createWebTokenStore(pageStorage());

/** The page-wide facade: forwards to whichever store is current. */
export const tokenStore: TokenStore = {
  get: () => current.get(),
  set: (token) => current.set(token),
  clear: () => current.clear(),
  flush: () => current.flush?.() ?? Promise.resolve(),
};

export function setTokenStore(store: TokenStore): void {
  current = store;
}
