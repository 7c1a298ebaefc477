import type { TokenStore } from '../shared/api/token-store';
import { failureText, invokeCommand, type ShellBridge } from './shell-bridge';

export interface KeychainTokenStore extends TokenStore {
  flush(): Promise<void>;
}

/**
 * The session token in the shell's keychain. The token is read once, then
 * served from memory; writes run one after another through a single chain, so
 * a set followed by a clear reaches the shell in that order. The first failed
 * keychain call makes the store go down: it keeps working from memory for the
 * rest of the page load, skips its keychain writes and tells `onDown` once.
 * Clearing a store that holds no token writes nothing.
 */
export async function createKeychainTokenStore(
  bridge: ShellBridge,
  onDown: (message: string) => void,
): Promise<KeychainTokenStore> {
  let token: string | null = null;
  let down = false;
  let chain: Promise<void> = Promise.resolve();

  const goDown = (err: unknown) => {
    if (down) return;
    down = true;
    try {
      onDown(failureText(err));
    } catch {
      // The store is down either way.
    }
  };

  try {
    const answer = await invokeCommand<unknown>(bridge, 'secret_get');
    token = typeof answer === 'string' && answer !== '' ? answer : null;
  } catch (err) {
    goDown(err);
  }

  const queue = (write: () => Promise<unknown>) => {
    chain = chain.then(async () => {
      if (down) return;
      try {
        await write();
      } catch (err) {
        goDown(err);
      }
    });
  };

  // A store without a token has nothing in the keychain once its queued writes are done (it read none, or
  // its delete is already queued): a second clear, as from a request that the sign-out's own logout made
  // fail, would only be a keychain call still running when the page is loaded afresh.
  const clear = () => {
    if (token === null) return;
    token = null;
    queue(() => invokeCommand(bridge, 'secret_delete'));
  };

  return {
    get: () => token,
    set: (value) => {
      if (!value) {
        clear();
        return;
      }
      token = value;
      queue(() => invokeCommand(bridge, 'secret_set', { value }));
    },
    clear,
    flush: () => chain,
  };
}
