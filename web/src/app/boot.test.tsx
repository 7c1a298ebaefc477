import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CONFIG, FakeShell } from '../../tests/fakes/shell';
import { getServerOrigin, setBuildSettingsForTesting } from '../shared/api/server-origin';
import { setTokenStore, tokenStore, createWebTokenStore } from '../shared/api/token-store';
import { setSystemLocales } from '../shared/i18n/language-state';
import { resetShellLinksForTesting, setShellLinkHandler } from '../features/deep-links/shell-link-buffer';
import { shellBridge, setShellBridge } from '../host/host';
import { useShellStore } from '../host/shell-store';
import { initCrashReporter, resetCrashReporterForTesting } from '../features/telemetry/crash-reporter';
import { boot, connectShell } from './boot';
import { startFirstScreenEarly } from './first-screen';
import { ErrorBoundary } from './error-boundary';
import { setCrashSink, type CrashReport } from '../shared/telemetry/report-crash';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { fileToken } from '../shared/api/file-token';

function hostOf(shell: FakeShell) {
  return { __LARKSPIN__: { invoke: shell.invoke.bind(shell), listen: shell.listen.bind(shell) } };
}

afterEach(() => {
  cleanup();
  resetCrashReporterForTesting();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setCrashSink(null);
  setShellBridge(null);
  setBuildSettingsForTesting({});
  setTokenStore(createWebTokenStore(null));
  resetShellLinksForTesting();
  useShellStore.setState({ config: null, secretDown: false, update: null });
  setSystemLocales([]);
  pageQueryClient.clear();
  window.history.replaceState(null, '', '/');
});

describe('connecting to the shell at boot', () => {
  it('in a browser sets no bridge and leaves everything as it was', async () => {
    expect(await connectShell({})).toEqual({ shell: false });
    expect(shellBridge()).toBeNull();
    expect(getServerOrigin()).toBeNull();
  });

  it('in the shell adopts its origin and token, and wires its events into the page', async () => {
    const reports: CrashReport[] = [];
    setCrashSink((r) => reports.push(r));
    const shell = new FakeShell({
      shell_config: CONFIG,
      secret_get: 'kept-token',
      crash_take: [{ name: 'Panic', message: 'boom', stack: 'at main' }],
    });
    const result = await connectShell(hostOf(shell));
    expect(result).toMatchObject({ shell: true, ok: true });
    expect(shellBridge()).not.toBeNull();
    expect(getServerOrigin()).toBe('http://127.0.0.1:8787');
    expect(tokenStore.get()).toBe('kept-token');
    expect(useShellStore.getState().config).toEqual(CONFIG);
    expect(reports).toEqual([{ type: 'error', name: 'Panic', message: 'boom', stack: 'at main' }]);

    const links: string[] = [];
    setShellLinkHandler((t) => links.push(t));
    shell.emit('shell://link', { url: 'tidewren://invite/abcdefghijklmnop' });
    expect(links).toEqual(['tidewren://invite/abcdefghijklmnop']);
    shell.emit('shell://secret-down', null);
    expect(useShellStore.getState().secretDown).toBe(true);
    shell.emit('shell://update', { version: '0.2.0' });
    expect(useShellStore.getState().update).toBe('0.2.0');
    shell.emit('shell://update-error', { kind: 'http', detail: '503' });
    expect(reports.at(-1)).toEqual({ type: 'error', name: 'UpdateError', message: 'update check failed: http (503)', stack: '' });
  });

  it('in the shell sends outside links to the system and reports with the shell\'s version', async () => {
    const posts: Record<string, unknown>[] = [];
    vi.spyOn(navigator, 'sendBeacon').mockImplementation(() => false);
    vi.stubGlobal('fetch', vi.fn(async (_url: string, init: RequestInit) => (posts.push(JSON.parse(String(init.body)) as Record<string, unknown>), new Response(null, { status: 204 }))));
    initCrashReporter();
    const shell = new FakeShell({ shell_config: { ...CONFIG, version: ' 0.2.0 ' }, crash_take: [{ name: 'UncleanExit', message: 'm', stack: 's' }] });
    await connectShell(hostOf(shell));
    expect(posts.map((p) => [p.name, p.appVersion, p.shell])).toEqual([['UncleanExit', '0.2.0', false]]);

    const a = document.createElement('a');
    a.href = 'https://outside.example/x';
    document.body.append(a);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    a.dispatchEvent(click);
    a.remove();
    expect(click.defaultPrevented).toBe(true);
    expect(shell.commands.filter((c) => c.command === 'open_external').map((c) => c.args)).toEqual([{ url: 'https://outside.example/x' }]);
  });

  it('asks for the user record once the token is read, while the rest of the connection is still answering', async () => {
    let ready!: () => void;
    const shell = new FakeShell({ shell_config: CONFIG, secret_get: 'kept-token', shell_ready: () => new Promise<void>((resolve) => (ready = resolve)) });
    const { requests, fetchMock } = stubServer({
      'GET /me': { status: 401, body: {} },
      'GET /conversations': { status: 401, body: {} },
      'GET /auth/registration-open': { body: { open: false } },
      'GET /auth/config': { body: {} },
    });
    const element = document.createElement('div');
    document.body.append(element);
    try {
      const done = boot(hostOf(shell), element);
      await waitFor(() => expect(requests.map((r) => `${r.method} ${r.path}`)).toContain('GET /me'));
      // "shell_ready" has not answered: the crash hand-off after it has not been asked for.
      expect(shell.calls).toContain('shell_ready');
      expect(shell.calls).not.toContain('crash_take');
      expect(new Headers(fetchMock.mock.calls[0]![1]!.headers).get('authorization')).toBe('Bearer kept-token');
      ready();
      const root = await act(() => done);
      expect(shell.calls).toContain('crash_take');
      act(() => root?.unmount());
    } finally {
      element.remove();
    }
  });

  it('signed in, asks for the file token beside the rest of the start, before the first render', async () => {
    let ready!: () => void;
    const shell = new FakeShell({ shell_config: CONFIG, secret_get: 'kept-token', shell_ready: () => new Promise<void>((resolve) => (ready = resolve)) });
    const { requests } = stubServer({ 'GET /me': { body: ME }, 'POST /auth/file-token': { body: { token: 'ft', expiresInSec: 300 } } });
    // The page's own global is not the test's host object: the session kind is set as a shell build would.
    setBuildSettingsForTesting({ SESSION_MODE: 'token' });
    const element = document.createElement('div');
    document.body.append(element);
    try {
      const done = boot(hostOf(shell), element);
      await waitFor(() => expect(requests.map((r) => `${r.method} ${r.path}`)).toContain('POST /auth/file-token'));
      expect(shell.calls).not.toContain('crash_take');
      expect(element.childElementCount).toBe(0);
      ready();
      const root = await act(() => done);
      act(() => root?.unmount());
    } finally {
      fileToken.stop();
      element.remove();
    }
  });

  it('shows only the boot error when the shell refuses its server address', async () => {
    const shell = new FakeShell({ shell_config: () => Promise.reject('config: Insecure') });
    const element = document.createElement('div');
    document.body.append(element);
    try {
      await act(async () => boot(hostOf(shell), element));
      expect(element.textContent).toBe('The server address is not valid: config: Insecure');
      expect(element.querySelector('[role="alert"]')).not.toBeNull();
      expect(shell.calls).toEqual(['shell_config']);
    } finally {
      element.remove();
    }
  });
});

describe('the first render in a browser', () => {
  /** Boots into a fresh element, noting every text the root showed on the way. */
  async function bootNoting(): Promise<{ element: HTMLElement; shown: string[]; done: Promise<unknown> }> {
    const element = document.createElement('div');
    document.body.append(element);
    const shown: string[] = [];
    const watch = new MutationObserver(() => shown.push(element.textContent ?? ''));
    watch.observe(element, { childList: true, subtree: true, characterData: true });
    const done = boot({}, element);
    return { element, shown, done };
  }

  it('waits for a quick user record, so the screen it decides is the first one drawn', async () => {
    window.history.replaceState(null, '', '/login');
    // The answer comes in a later turn of the event loop, as a server's does, well within the wait.
    const later = <T,>(value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), 5));
    stubServer({ 'GET /me': () => later({ status: 401, body: {} }), 'GET /auth/registration-open': { body: { open: false } }, 'GET /auth/config': { body: {} } });
    const { element, shown, done } = await bootNoting();
    try {
      await act(() => done);
      await waitFor(() => expect(element.querySelector('input[type="password"]')).not.toBeNull());
      expect(shown.some((text) => /loading/i.test(text))).toBe(false);
    } finally {
      act(() => element.remove());
    }
  });

  it('at the home address of a signed-in member starts at the first channel when the start has it', async () => {
    window.history.replaceState(null, '', '/');
    const channel = { id: 'C1', kind: 'channel', name: 'general', memberIds: [], muted: false, archived: false, unreadCount: 0, unreadMentions: 0 };
    stubServer({
      'GET /me': { body: ME },
      'GET /conversations': { body: { conversations: [{ ...channel, id: 'D1', kind: 'dm' }, channel] } },
      'GET /conversations/C1/messages': { body: { messages: [], hasMore: false } },
    });
    const element = document.createElement('div');
    document.body.append(element);
    try {
      const root = await act(() => boot({}, element));
      expect(window.location.pathname).toBe('/c/C1');
      act(() => root?.unmount());
    } finally {
      element.remove();
    }
  });

  it("takes over the requests the page's first module started, asking for the user record once", async () => {
    window.history.replaceState(null, '', '/c/C1');
    const { requests } = stubServer({
      'GET /me': { body: ME },
      'GET /conversations/C1/messages': { body: { messages: [], hasMore: false } },
    });
    startFirstScreenEarly(false, '/c/C1');
    const early = requests.map((r) => `${r.method} ${r.path}`);
    expect(early).toEqual(expect.arrayContaining(['GET /me', 'GET /conversations/C1/messages']));
    const element = document.createElement('div');
    document.body.append(element);
    try {
      const root = await act(() => boot({}, element));
      // The user record once; the shown list asks for its newest messages again only for its own refresh
      // once it is subscribed to the conversation's events.
      expect(requests.filter((r) => r.path === '/me')).toHaveLength(1);
      expect(requests.slice(0, early.length).map((r) => `${r.method} ${r.path}`)).toEqual(early);
      act(() => root?.unmount());
    } finally {
      element.remove();
    }
  });

  it('draws the loading screen once the user record is slower than the wait', async () => {
    window.history.replaceState(null, '', '/login');
    let answer!: (value: { status: number; body: unknown }) => void;
    stubServer({ 'GET /me': () => new Promise((resolve) => (answer = resolve)) });
    const { element, done } = await bootNoting();
    try {
      await act(() => done);
      await waitFor(() => expect(element.querySelector('[role="status"]')?.textContent).toMatch(/loading/i));
      await act(async () => answer({ status: 401, body: {} }));
      await waitFor(() => expect(element.querySelector('input[type="password"]')).not.toBeNull());
    } finally {
      act(() => element.remove());
    }
  });
});

describe('ErrorBoundary', () => {
  function Broken(): never {
    throw new TypeError('bad value');
  }

  it('reports once with the component stack and offers a reload', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const report = vi.fn();
    const reload = vi.fn();
    render(
      <ErrorBoundary report={report} reload={reload} locale={() => 'ko'}>
        <Broken />
      </ErrorBoundary>,
    );
    expect(report).toHaveBeenCalledTimes(1);
    const sent = report.mock.calls[0]![0] as CrashReport;
    expect(sent).toMatchObject({ type: 'error-boundary', name: 'TypeError', message: 'bad value' });
    expect(sent.stack).toMatch(/TypeError: bad value[\s\S]*\ncomponent stack:[\s\S]*Broken/);
    const alert = screen.getByRole('alert');
    expect(alert.querySelector('h1')!.textContent).toBe('문제가 발생했습니다');
    fireEvent.click(screen.getByRole('button', { name: '새로 고침' }));
    expect(reload).toHaveBeenCalled();
  });

  it('names a thrown non-error plainly and survives a failing report', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Throws(): never {
      throw 'just text';
    }
    const report = vi.fn((_report: CrashReport) => {
      throw new Error('report failed');
    });
    render(
      <ErrorBoundary report={report} locale={() => 'en'}>
        <Throws />
      </ErrorBoundary>,
    );
    expect(report.mock.calls[0]![0]).toMatchObject({ name: 'Error', message: 'just text' });
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong');
  });
});
