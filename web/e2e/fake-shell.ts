// A stand-in for the desktop shell's injected interface, for browser tests of the page in token mode: it
// answers the page's commands, keeps the session token as the keychain would (across reloads), records
// every command, and lets the test emit the shell's events.
import type { Page } from 'playwright-core';

export interface FakeShellOptions {
  /** The chat server's origin, answered as the shell's server. */
  origin: string;
  /** A token the keychain holds before the first load. */
  token?: string;
  /** Answered as the shell's `updatesEnabled` (default true). */
  updatesEnabled?: boolean;
  /** A slow keychain: `secret_delete` answers only after this many milliseconds. */
  secretDeleteDelayMs?: number;
}

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
}

interface FakeShellWindow {
  __shellCalls: ShellCall[];
  __shellEmit: (event: string, payload: unknown) => void;
}

/**
 * The init script (`page.addInitScript(installFakeShell, options)`): runs in the page before its own scripts,
 * at every load. It is serialised into the page, so it uses nothing from outside its body.
 *
 * The keychain lives in local storage under "fake-shell:secret"; "fake-shell:locked" makes `secret_set` fail as
 * a locked keychain does; "fake-shell:log" lists, across loads, "load", each command's name, "listen <event>"
 * and "secret_delete answered".
 */
export function installFakeShell(options: FakeShellOptions): void {
  const log = (entry: string) => {
    const list = JSON.parse(localStorage.getItem('fake-shell:log') ?? '[]') as string[];
    list.push(entry);
    localStorage.setItem('fake-shell:log', JSON.stringify(list));
  };
  if (localStorage.getItem('fake-shell:started') === null) {
    localStorage.setItem('fake-shell:started', '1');
    if (options.token !== undefined) localStorage.setItem('fake-shell:secret', options.token);
  }
  log('load');
  const w = window as unknown as FakeShellWindow;
  const listeners = new Map<string, ((payload: unknown) => void)[]>();
  w.__shellCalls = [];
  w.__shellEmit = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  const { origin } = options;
  const config = {
    serverOrigin: origin,
    apiBase: origin + '/api',
    wsBase: origin.replace(/^http/, 'ws') + '/events',
    version: '0.1.33',
    platform: 'linux',
    updatesEnabled: options.updatesEnabled ?? true,
    systemLocales: [],
  };
  const forget = () => {
    localStorage.removeItem('fake-shell:secret');
    return null;
  };
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    shell_config: () => config,
    secret_get: () => localStorage.getItem('fake-shell:secret'),
    secret_set: (args) => {
      if (localStorage.getItem('fake-shell:locked')) return Promise.reject('secret: keychain unavailable');
      localStorage.setItem('fake-shell:secret', String(args.value));
      return null;
    },
    secret_delete: () => {
      const delay = options.secretDeleteDelayMs;
      if (delay === undefined) return forget();
      return new Promise((resolve) =>
        setTimeout(() => {
          forget();
          log('secret_delete answered');
          resolve(null);
        }, delay),
      );
    },
    shell_ready: () => null,
    crash_take: () => [],
    notify_show: () => true,
    badge_set: () => null,
    language_set: () => null,
    open_external: () => null,
    // The shell restarts the application once an update is installed: until then the page waits.
    update_apply: () => new Promise(() => undefined),
  };
  Object.defineProperty(window, '__LARKSPIN__', {
    value: Object.freeze({
      invoke: async (command: string, args?: Record<string, unknown>) => {
        log(command);
        w.__shellCalls.push({ cmd: command, args: args ?? {} });
        const answer = answers[command];
        if (!answer) throw 'not_allowed';
        return answer(args ?? {});
      },
      listen: async (event: string, handler: (payload: unknown) => void) => {
        log('listen ' + event);
        listeners.set(event, [...(listeners.get(event) ?? []), handler]);
        return async () => undefined;
      },
    }),
  });
}

/** The arguments of every call of one command since the page last loaded. */
export function shellCalls(page: Page, command: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(
    (cmd) => (window as unknown as FakeShellWindow).__shellCalls.filter((c) => c.cmd === cmd).map((c) => c.args),
    command,
  );
}

/** Emits one shell event to the page's listeners. */
export function emitShellEvent(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(([e, p]) => (window as unknown as FakeShellWindow).__shellEmit(e as string, p), [event, payload] as const);
}

/** The token the stand-in keychain holds, or null. */
export function fakeShellSecret(page: Page): Promise<string | null> {
  return page.evaluate(() => localStorage.getItem('fake-shell:secret'));
}

/** The stand-in's log across loads (see `installFakeShell`). */
export function fakeShellLog(page: Page): Promise<string[]> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('fake-shell:log') ?? '[]') as string[]);
}
