import { describe, expect, it, vi } from 'vitest';
import { CONFIG, FakeShell } from '../../tests/fakes/shell';
import type { TokenStore } from '../shared/api/token-store';
import { createKeychainTokenStore } from './keychain-token-store';
import { bridgeFromHost, loadShellBridge } from './shell-bridge';
import { isShellHost } from './is-shell-host';
import { startShellBridge, takeNativeCrashes, type NativeCrash, type ShellBridgeCallbacks } from './start-shell-bridge';

function callbacks(over: Partial<ShellBridgeCallbacks> = {}) {
  const stores: TokenStore[] = [];
  const base = {
    setServerOrigin: vi.fn(() => true),
    onConfig: vi.fn(),
    setTokenStore: vi.fn((s: TokenStore) => void stores.push(s)),
    onLink: vi.fn(),
    onSecretDown: vi.fn(),
    onUpdate: vi.fn(),
    onUpdateError: vi.fn(),
    onNativeCrash: vi.fn(),
  };
  const cb = { ...base, ...over } as typeof base & ShellBridgeCallbacks;
  return { cb, stores };
}

const crash = (n: number) => ({ name: `E${n}`, message: `m${n}`, stack: `s${n}` });

describe('startShellBridge', () => {
  it('in a browser invokes nothing and keeps the browser token store', async () => {
    const { cb } = callbacks();
    expect(await startShellBridge(null, cb)).toEqual({ shell: false });
    expect(cb.setTokenStore).not.toHaveBeenCalled();
    expect(cb.onConfig).not.toHaveBeenCalled();
  });

  it('runs the shell commands in their fixed order and connects', async () => {
    const shell = new FakeShell({ shell_config: CONFIG, secret_get: 'tok', crash_take: [] });
    const { cb, stores } = callbacks();
    const result = await startShellBridge(shell, cb);
    expect(result).toEqual({ shell: true, ok: true, config: CONFIG });
    expect(shell.calls).toEqual([
      'shell_config',
      'secret_get',
      'listen shell://link',
      'listen shell://secret-down',
      'listen shell://update',
      'listen shell://update-error',
      'shell_ready',
      'crash_take',
    ]);
    expect(cb.onConfig).toHaveBeenCalledWith(CONFIG);
    expect(cb.setServerOrigin).toHaveBeenCalledWith(CONFIG.serverOrigin);
    expect(stores[0]!.get()).toBe('tok');
  });

  it('tells the page the session is known before the listeners, and is ready only once all four listen', async () => {
    const shell = new FakeShell({ shell_config: CONFIG, secret_get: 'tok' });
    const answered: string[] = [];
    const listen = shell.listen.bind(shell);
    // The second listener answers last; "shell_ready" still comes after it.
    shell.listen = async (event, handler) => {
      const off = await listen(event, handler);
      if (event === 'shell://secret-down') await new Promise((resolve) => setTimeout(resolve, 0));
      answered.push(event);
      return off;
    };
    const invoke = shell.invoke.bind(shell);
    shell.invoke = async <T,>(command: string, args?: Record<string, unknown>) => {
      if (command === 'shell_ready') answered.push('shell_ready');
      return invoke<T>(command, args);
    };
    const onSessionKnown = vi.fn(() => expect(shell.calls).toEqual(['shell_config', 'secret_get']));
    const { cb, stores } = callbacks({ onSessionKnown });
    await startShellBridge(shell, cb);
    expect(onSessionKnown).toHaveBeenCalledTimes(1);
    expect(stores).toHaveLength(1);
    expect(answered.at(-1)).toBe('shell_ready');
    expect(answered.slice(0, -1).sort()).toEqual(['shell://link', 'shell://secret-down', 'shell://update', 'shell://update-error']);
    expect(answered.indexOf('shell://secret-down')).toBe(3);
  });

  it('without optional callbacks registers three listeners and takes no crashes', async () => {
    const shell = new FakeShell({ shell_config: CONFIG });
    const { cb } = callbacks({ onUpdateError: undefined, onNativeCrash: undefined });
    await startShellBridge(shell, cb);
    expect(shell.calls).toEqual(['shell_config', 'secret_get', 'listen shell://link', 'listen shell://secret-down', 'listen shell://update', 'shell_ready']);
  });

  it.each([
    ['a plain string', 'config: BadScheme', 'config: BadScheme'],
    ['an Error', new Error('config: Missing'), 'config: Missing'],
  ])('a rejected configuration (%s) fails with its text', async (_name, rejection, text) => {
    const shell = new FakeShell({
      shell_config: () => {
        throw rejection;
      },
    });
    const { cb } = callbacks();
    expect(await startShellBridge(shell, cb)).toEqual({ shell: true, ok: false, error: text });
    expect(shell.calls).toEqual(['shell_config']);
  });

  it('stores the configuration before refusing its origin', async () => {
    const shell = new FakeShell({ shell_config: CONFIG });
    const { cb } = callbacks({ setServerOrigin: vi.fn(() => false), onConfig: vi.fn(() => { throw new Error('ignored'); }) });
    expect(await startShellBridge(shell, cb)).toEqual({ shell: true, ok: false, error: 'config: server origin rejected' });
    expect(cb.onConfig).toHaveBeenCalled();
    expect(shell.calls).toEqual(['shell_config']);
  });

  it('passes on only well-formed event payloads', async () => {
    const shell = new FakeShell({ shell_config: CONFIG });
    const { cb } = callbacks();
    await startShellBridge(shell, cb);
    for (const payload of [null, 'x', { url: '' }, { url: 5 }, { url: 'tidewren://invite/abc' }]) shell.emit('shell://link', payload);
    expect(cb.onLink.mock.calls).toEqual([['tidewren://invite/abc']]);
    for (const payload of [{ version: '' }, {}, { version: '0.2.0' }]) shell.emit('shell://update', payload);
    expect(cb.onUpdate.mock.calls).toEqual([['0.2.0']]);
    shell.emit('shell://secret-down', null);
    expect(cb.onSecretDown).toHaveBeenCalledTimes(1);
    shell.emit('shell://update-error', { kind: '' });
    shell.emit('shell://update-error', { kind: 'network' });
    shell.emit('shell://update-error', { stage: 'install', kind: 'http', detail: '503' });
    expect(cb.onUpdateError.mock.calls).toEqual([
      [{ stage: 'check', kind: 'network', detail: '' }],
      [{ stage: 'install', kind: 'http', detail: '503' }],
    ]);
  });

  it('goes on when shell_ready fails', async () => {
    const shell = new FakeShell({
      shell_config: CONFIG,
      shell_ready: () => Promise.reject('not_allowed'),
    });
    const { cb } = callbacks();
    expect((await startShellBridge(shell, cb)) as { ok: boolean }).toMatchObject({ ok: true });
  });
});

describe('takeNativeCrashes', () => {
  async function take(answer: unknown) {
    const got: NativeCrash[] = [];
    await takeNativeCrashes(new FakeShell({ crash_take: answer }), (c) => void got.push(c));
    return got;
  }

  it('reads the first five elements only', async () => {
    expect((await take([1, 2, 3, 4, 5, 6, 7].map(crash))).map((c) => c.name)).toEqual(['E1', 'E2', 'E3', 'E4', 'E5']);
  });

  it('counts malformed elements towards the five and skips them', async () => {
    const got = await take([{}, crash(2), [crash(9)], { ...crash(4), stack: 1 }, crash(5), crash(6)]);
    expect(got.map((c) => c.name)).toEqual(['E2', 'E5']);
  });

  it('carries atMs only when it is a number', async () => {
    expect(await take([{ ...crash(1), atMs: 7 }, { ...crash(2), atMs: '7' }])).toEqual([{ ...crash(1), atMs: 7 }, crash(2)]);
  });

  it.each([[null], [{}], ['x']])('ends silently on an answer that is no list (%j)', async (answer) => {
    expect(await take(answer)).toEqual([]);
  });

  it('never rejects, and a failing callback stops nothing', async () => {
    await expect(takeNativeCrashes(new FakeShell({ crash_take: () => Promise.reject('gone') }), () => undefined)).resolves.toBeUndefined();
    const seen: string[] = [];
    await takeNativeCrashes(new FakeShell({ crash_take: [crash(1), crash(2)] }), (c) => {
      seen.push(c.name);
      throw new Error('report failed');
    });
    expect(seen).toEqual(['E1', 'E2']);
  });
});

describe('createKeychainTokenStore', () => {
  it.each([
    ['an empty text', ''],
    ['null', null],
  ])('a first read of %s leaves the page signed out, and the store up', async (_n, answer) => {
    const onDown = vi.fn();
    const store = await createKeychainTokenStore(new FakeShell({ secret_get: answer }), onDown);
    expect(store.get()).toBeNull();
    expect(onDown).not.toHaveBeenCalled();
  });

  it('sends writes in order even when an earlier one is slow, and flush waits for them', async () => {
    let release!: () => void;
    const slow = new Promise<void>((r) => (release = r));
    const shell = new FakeShell({ secret_get: 'old', secret_set: () => slow });
    const store = await createKeychainTokenStore(shell, vi.fn());
    store.set('new');
    store.clear();
    expect(store.get()).toBeNull();
    let flushed = false;
    const flush = store.flush().then(() => (flushed = true));
    await Promise.resolve();
    expect(shell.calls).toEqual(['secret_get', 'secret_set']);
    expect(flushed).toBe(false);
    release();
    await flush;
    expect(shell.calls).toEqual(['secret_get', 'secret_set', 'secret_delete']);
    expect(shell.commands[1]!.args).toEqual({ value: 'new' });
  });

  it('clears the keychain once: a store without a token has nothing to delete', async () => {
    const shell = new FakeShell({ secret_get: 'old' });
    const store = await createKeychainTokenStore(shell, vi.fn());
    store.clear();
    store.clear();
    await store.flush();
    expect(shell.calls).toEqual(['secret_get', 'secret_delete']);

    const empty = new FakeShell({ secret_get: null });
    const nothing = await createKeychainTokenStore(empty, vi.fn());
    nothing.clear();
    await nothing.flush();
    expect(empty.calls).toEqual(['secret_get']);
  });

  it('an empty token clears', async () => {
    const shell = new FakeShell({ secret_get: 'old' });
    const store = await createKeychainTokenStore(shell, vi.fn());
    store.set('');
    await store.flush();
    expect(shell.calls).toEqual(['secret_get', 'secret_delete']);
  });

  it('goes down once on a failed write, then serves from memory and skips the keychain', async () => {
    const onDown = vi.fn();
    const shell = new FakeShell({ secret_get: null, secret_set: () => Promise.reject('secret: keychain') });
    const store = await createKeychainTokenStore(shell, onDown);
    store.set('a');
    store.set('b');
    store.clear();
    store.set('c');
    await store.flush();
    expect(shell.calls).toEqual(['secret_get', 'secret_set']);
    expect(onDown.mock.calls).toEqual([['secret: keychain']]);
    expect(store.get()).toBe('c');
  });

  it('a failed first read goes down with the token null', async () => {
    const onDown = vi.fn();
    const shell = new FakeShell({ secret_get: () => Promise.reject(new Error('keychain locked')) });
    const store = await createKeychainTokenStore(shell, onDown);
    expect(store.get()).toBeNull();
    store.set('x');
    await store.flush();
    expect(shell.calls).toEqual(['secret_get']);
    expect(onDown.mock.calls).toEqual([['keychain locked']]);
  });
});

describe('the bridge over the injected global', () => {
  it('detects the shell by the global and passes payloads and arguments through', async () => {
    const invoke = vi.fn(async () => 'answer');
    const unlisten = vi.fn(async () => undefined);
    let handler: ((p: unknown) => void) | null = null;
    const host = {
      __LARKSPIN__: {
        invoke,
        listen: vi.fn(async (_e: string, h: (p: unknown) => void) => {
          handler = h;
          return unlisten;
        }),
      },
    };
    expect(isShellHost(host)).toBe(true);
    expect(isShellHost({})).toBe(false);
    const bridge = await loadShellBridge(host);
    expect(await bridge.invoke('secret_get')).toBe('answer');
    await bridge.invoke('secret_set', { value: 't' });
    expect(invoke.mock.calls).toEqual([
      ['secret_get', {}],
      ['secret_set', { value: 't' }],
    ]);
    const got: unknown[] = [];
    const off = await bridge.listen('shell://link', (p) => got.push(p));
    handler!({ url: 'u' });
    expect(got).toEqual([{ url: 'u' }]);
    await off();
    expect(unlisten).toHaveBeenCalled();
  });

  it('a marker without a usable interface cannot be loaded', async () => {
    expect(bridgeFromHost({ __LARKSPIN__: {} })).toBeNull();
    await expect(loadShellBridge({ __LARKSPIN__: {} })).rejects.toThrow();
  });
});
