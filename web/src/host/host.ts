import { openExternal } from './open-external';
import type { ShellBridge } from './shell-bridge';

/**
 * What the page asks of whatever carries it: the desktop shell or a plain
 * browser. Boot picks one implementation once (`setHost`); screens ask the
 * host for what they need (`currentHost()`), never whether a shell is there.
 */
export interface Host {
  /** The shell's command channel, for host/ code and the app's wiring of native services; null for the browser host. */
  readonly bridge: ShellBridge | null;
  /**
   * Sign-in with a provider happens in the system's browser and comes back to
   * the page as a link (the shell); otherwise the page goes to the provider itself.
   */
  readonly signInOutside: boolean;
  /** An updater stands behind the page, so the update controls have something to ask. */
  readonly offersUpdates: boolean;
  /** Opens an address with the system's default application; answers whether it did, never rejects. */
  openExternal(url: string): Promise<boolean>;
  /**
   * The page itself may go to another site's address (a browser). The shell
   * keeps its web view on its own pages: there an address opens only outside.
   */
  readonly pageMayLeave: boolean;
}

/** The page in a plain browser: links and sign-in stay in the browser, and nothing opens outside it. */
export const browserHost: Host = {
  bridge: null,
  signInOutside: false,
  offersUpdates: false,
  openExternal: async () => false,
  pageMayLeave: true,
};

/** The page inside the desktop shell, over its bridge. */
export function shellHost(bridge: ShellBridge): Host {
  return {
    bridge,
    signInOutside: true,
    offersUpdates: true,
    openExternal: (url) => openExternal(bridge, url),
    pageMayLeave: false,
  };
}

let current: Host = browserHost;

/** Stored once at boot. */
export function setHost(host: Host): void {
  current = host;
}

/** The host boot picked; the browser host until then. */
export function currentHost(): Host {
  return current;
}

/** Picks the host for a bridge: the shell host over it, or the browser host when there is none. */
export function setShellBridge(bridge: ShellBridge | null): void {
  setHost(bridge ? shellHost(bridge) : browserHost);
}

/** The page's bridge, or null in a browser. */
export function shellBridge(): ShellBridge | null {
  return current.bridge;
}
