import type { TokenStore } from '../shared/api/token-store';
import { createKeychainTokenStore } from './keychain-token-store';
import type { ShellConfig } from './shell-config';
import { failureText, invokeCommand, type ShellBridge } from './shell-bridge';

export type BootResult = { shell: false } | { shell: true; ok: false; error: string } | { shell: true; ok: true; config: ShellConfig };

/** A crash record the shell kept from an earlier run, as the page accepts it. */
export interface NativeCrash {
  name: string;
  message: string;
  stack: string;
  atMs?: number;
}

export interface UpdateErrorPayload {
  stage: string;
  kind: string;
  detail: string;
}

export interface ShellBridgeCallbacks {
  setServerOrigin: (origin: string) => boolean;
  onConfig: (config: ShellConfig) => void;
  setTokenStore: (store: TokenStore) => void;
  onLink: (url: string) => void;
  onSecretDown: () => void;
  onUpdate: (version: string) => void;
  onUpdateError?: ((report: UpdateErrorPayload) => void) | undefined;
  onNativeCrash?: ((crash: NativeCrash) => void) | undefined;
  /**
   * The server and the session token are known: the page's own requests may start. Called once, after
   * the token store is set and before the listeners, so the first requests do not wait for the rest.
   */
  onSessionKnown?: (() => void) | undefined;
}

/** The longest list of crash records read from one answer. */
export const NATIVE_CRASH_LIMIT = 5;

/** A member of an event payload; counts only when the payload is an object and the member a text. */
function field(payload: unknown, name: string): string | null {
  if (payload === null || typeof payload !== 'object') return null;
  const value = (payload as Record<string, unknown>)[name];
  return typeof value === 'string' ? value : null;
}

function nativeCrash(value: unknown): NativeCrash | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.name !== 'string' || typeof v.message !== 'string' || typeof v.stack !== 'string') return null;
  const crash: NativeCrash = { name: v.name, message: v.message, stack: v.stack };
  if (typeof v.atMs === 'number') crash.atMs = v.atMs;
  return crash;
}

/** Hands over the crash records the shell kept; never rejects. */
export async function takeNativeCrashes(bridge: ShellBridge, onNativeCrash: (crash: NativeCrash) => void): Promise<void> {
  let answer: unknown;
  try {
    answer = await invokeCommand(bridge, 'crash_take');
  } catch {
    return;
  }
  if (!Array.isArray(answer)) return;
  // The cut comes first: malformed elements count towards the limit.
  for (const element of answer.slice(0, NATIVE_CRASH_LIMIT)) {
    const crash = nativeCrash(element);
    if (!crash) continue;
    try {
      onNativeCrash(crash);
    } catch {
      // One failed report does not stop the others.
    }
  }
}

/**
 * Connects the page to the shell: configuration, server origin, the keychain
 * token store, the four listeners, then "shell_ready" and the crash hand-off.
 * The listeners come after the first keychain read and before "shell_ready",
 * so no link the shell held back can arrive before its listener. They are
 * asked for together, each a round trip to the shell, and "shell_ready" waits
 * for all of them.
 */
export async function startShellBridge(bridge: ShellBridge | null, callbacks: ShellBridgeCallbacks): Promise<BootResult> {
  if (!bridge) return { shell: false };
  let config: ShellConfig;
  try {
    config = await invokeCommand<ShellConfig>(bridge, 'shell_config');
  } catch (err) {
    return { shell: true, ok: false, error: failureText(err) };
  }
  try {
    callbacks.onConfig(config);
  } catch {
    // The configuration is stored as far as the callback got.
  }
  if (!callbacks.setServerOrigin(config?.serverOrigin)) return { shell: true, ok: false, error: 'config: server origin rejected' };

  const store = await createKeychainTokenStore(bridge, () => callbacks.onSecretDown());
  callbacks.setTokenStore(store);
  try {
    callbacks.onSessionKnown?.();
  } catch {
    // The page's requests are its own; the connection goes on.
  }

  const listening = [
    bridge.listen('shell://link', (payload) => {
      const url = field(payload, 'url');
      if (url) callbacks.onLink(url);
    }),
    bridge.listen('shell://secret-down', () => callbacks.onSecretDown()),
    bridge.listen('shell://update', (payload) => {
      const version = field(payload, 'version');
      if (version) callbacks.onUpdate(version);
    }),
  ];
  const onUpdateError = callbacks.onUpdateError;
  if (onUpdateError) {
    listening.push(
      bridge.listen('shell://update-error', (payload) => {
        const kind = field(payload, 'kind');
        if (!kind) return;
        try {
          onUpdateError({ stage: field(payload, 'stage') ?? 'check', kind, detail: field(payload, 'detail') ?? '' });
        } catch {
          // A report that fails is dropped.
        }
      }),
    );
  }
  await Promise.all(listening);

  try {
    await invokeCommand(bridge, 'shell_ready');
  } catch {
    // The shell releases its links either way.
  }
  if (callbacks.onNativeCrash) await takeNativeCrashes(bridge, callbacks.onNativeCrash);
  return { shell: true, ok: true, config };
}
