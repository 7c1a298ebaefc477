import { SHELL_GLOBAL } from './is-shell-host';

/**
 * The page's view of the desktop shell: page commands answered once (with a
 * JSON value or a rejection whose value is a text such as "not_allowed"), and
 * events whose handlers receive the payload alone.
 */
export interface ShellBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Registers a handler; settles once the shell listens, with the function that removes it. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

/** What the shell injects into its page, as far as the page relies on it. */
interface InjectedShell {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

function injected(host: object): InjectedShell | null {
  const value = (host as Record<string, unknown>)[SHELL_GLOBAL] as Partial<InjectedShell> | undefined;
  if (!value || typeof value.invoke !== 'function' || typeof value.listen !== 'function') return null;
  return value as InjectedShell;
}

/** Wraps the shell's injected interface; null when the host has none (a browser). */
export function bridgeFromHost(host: object = globalThis): ShellBridge | null {
  const shell = injected(host);
  if (!shell) return null;
  return {
    invoke: <T,>(command: string, args?: Record<string, unknown>) => shell.invoke(command, args ?? {}) as Promise<T>,
    listen: (event, handler) =>
      shell.listen(event, (payload) => {
        handler(payload);
      }),
  };
}

/**
 * The bridge over the shell's page-side interface. The shell injects it before
 * any script of the page runs; a page whose marker global is present but not
 * usable cannot talk to the shell at all, so this rejects and boot stops.
 */
export async function loadShellBridge(host: object = globalThis): Promise<ShellBridge> {
  const bridge = bridgeFromHost(host);
  if (!bridge) throw new Error('shell interface unavailable');
  return bridge;
}

/** Every shell command of the page goes through here: the name and one argument object, nothing more. */
export function invokeCommand<T = unknown>(bridge: ShellBridge, command: string, args?: Record<string, unknown>): Promise<T> {
  return args === undefined ? bridge.invoke<T>(command) : bridge.invoke<T>(command, args);
}

/** A rejection's text: an Error's message, else the value as text (the shell rejects with plain strings). */
export function failureText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}
