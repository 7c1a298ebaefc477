import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CONFIG, FakeShell } from '../../../tests/fakes/shell';
import type { CrashReport } from '../../shared/telemetry/report-crash';
import { LoginUpdateFooter } from './login-update-footer';
import { setShellBridge } from '../../host/host';
import { resetShellStoreForTesting, useShellStore } from '../../host/shell-store';
import { applyUpdate, checkForUpdate, updateEventError, updateInstallError } from '../../host/update-controls';
import { UpdateStatusBar } from './update-status-bar';

const store = () => useShellStore.getState();

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

afterEach(() => {
  cleanup();
  resetShellStoreForTesting();
  setShellBridge(null);
});

describe('checkForUpdate', () => {
  it.each<[string, unknown, { update: string | null; updateStatus: string }]>([
    ['an update', '0.2.0', { update: '0.2.0', updateStatus: 'idle' }],
    ['none', null, { update: null, updateStatus: 'current' }],
  ])('answered with %s', async (_name, answer, after) => {
    store().setConfig(CONFIG);
    const shell = new FakeShell({ update_check: answer });
    await checkForUpdate(shell);
    expect(shell.calls).toEqual(['update_check']);
    expect(store()).toMatchObject(after);
  });

  it('a failed check keeps the offer as it was', async () => {
    store().setConfig(CONFIG);
    store().setUpdate('0.2.0');
    await checkForUpdate(new FakeShell({ update_check: () => Promise.reject('update: network') }));
    expect(store()).toMatchObject({ update: '0.2.0', updateStatus: 'check_failed' });
  });

  it.each<[string, () => void, FakeShell | null]>([
    ['without a bridge', () => store().setConfig(CONFIG), null],
    ['without a config', () => undefined, new FakeShell()],
    ['with updates disabled', () => store().setConfig({ ...CONFIG, updatesEnabled: false }), new FakeShell()],
    ['while installing', () => (store().setConfig(CONFIG), store().setUpdateStatus('installing')), new FakeShell()],
  ])('does nothing %s', async (_name, arrange, shell) => {
    arrange();
    const before = store().updateStatus;
    await checkForUpdate(shell);
    expect(shell?.calls ?? []).toEqual([]);
    expect(store().updateStatus).toBe(before);
  });

  it('never overlaps: a second check while one runs asks nothing; the shell event during it leaves the status', async () => {
    store().setConfig(CONFIG);
    const answer = deferred();
    const shell = new FakeShell({ update_check: () => answer.promise });
    const first = checkForUpdate(shell);
    expect(store().updateStatus).toBe('checking');
    await checkForUpdate(shell);
    store().setUpdate('0.3.0');
    expect(store()).toMatchObject({ update: '0.3.0', updateStatus: 'checking' });
    answer.resolve('0.3.0');
    await first;
    expect(shell.calls).toEqual(['update_check']);
    expect(store()).toMatchObject({ update: '0.3.0', updateStatus: 'idle' });
  });
});

describe('applyUpdate', () => {
  it('installs a waiting update and then waits for the restart', async () => {
    store().setUpdate('0.2.0');
    const shell = new FakeShell({ update_apply: () => new Promise(() => undefined) });
    void applyUpdate(shell);
    await Promise.resolve();
    expect(shell.calls).toEqual(['update_apply']);
    expect(store().updateStatus).toBe('installing');
    // A shell event now sets the version but leaves the install running.
    store().setUpdate('0.2.1');
    expect(store()).toMatchObject({ update: '0.2.1', updateStatus: 'installing' });
  });

  it('a refused install clears the offer, raises the notice and reports', async () => {
    store().setUpdate('0.2.0');
    const reports: CrashReport[] = [];
    await applyUpdate(new FakeShell({ update_apply: () => Promise.reject('update: none pending') }), (r) => void reports.push(r));
    expect(store()).toMatchObject({ update: null, updateStatus: 'install_failed', notice: 'update_failed' });
    expect(reports).toEqual([{ type: 'error', name: 'UpdateError', message: 'update install failed: update: none pending', stack: '' }]);
  });

  it.each<[string, () => void]>([
    ['without an update', () => undefined],
    ['while checking', () => (store().setUpdate('0.2.0'), store().setUpdateStatus('checking'))],
  ])('does nothing %s', async (_name, arrange) => {
    arrange();
    const shell = new FakeShell();
    await applyUpdate(shell);
    expect(shell.calls).toEqual([]);
  });
});

describe('update reports', () => {
  it.each<[unknown, string]>([
    [new Error('  disk\n\tfull  '), 'update install failed: disk full'],
    ['x'.repeat(150) + '   \n ' + 'y'.repeat(150), 'update install failed: ' + 'x'.repeat(150) + ' ' + 'y'.repeat(49)],
    ['', 'update install failed'],
    [{ code: 5 }, 'update install failed'],
  ])('install rejection %#', (rejection, message) => {
    expect(updateInstallError(rejection)).toEqual({ name: 'UpdateError', message });
  });

  it.each<[string, string, string, string]>([
    ['check', 'Network', '503', 'update check failed: Network (503)'],
    ['check', 'Network', '5030', 'update check failed: Network'],
    ['check', 'Network', 'abc', 'update check failed: Network'],
    ['check', 'http', '099', 'update check failed: http'],
    ['install', 'signature', '', 'update install failed: signature'],
    ['download', 'k'.repeat(50), '404', `update install failed: ${'k'.repeat(40)} (404)`],
  ])('event of stage %s, kind %s, detail %s', (stage, kind, detail, message) => {
    expect(updateEventError({ stage, kind, detail })).toEqual({ name: 'UpdateError', message });
  });
});

describe('LoginUpdateFooter', () => {
  const footerText = () => screen.getByText(/Tidewren v/).textContent;

  it('renders only in the shell with a config', () => {
    store().setConfig(CONFIG);
    const { container } = render(<LoginUpdateFooter />);
    expect(container.innerHTML).toBe('');
  });

  it('with updates disabled shows the version and the disabled line, no button', () => {
    setShellBridge(new FakeShell());
    store().setConfig({ ...CONFIG, updatesEnabled: false });
    render(<LoginUpdateFooter />);
    expect(footerText()).toBe('Tidewren v0.1.33');
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Automatic updates are unavailable in this build.');
  });

  it('checks, shows the answer, and then offers the install', async () => {
    const answer = deferred();
    const shell = new FakeShell({ update_check: () => answer.promise, update_apply: () => Promise.reject('update: boom') });
    setShellBridge(shell);
    store().setConfig(CONFIG);
    render(<LoginUpdateFooter />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    const button = screen.getByRole('button', { name: 'Checking for updates…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    await act(async () => answer.resolve('0.2.0'));
    expect(screen.getByRole('status').textContent).toBe('Version 0.2.0 is available. Restart to install it.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update and restart' })));
    expect(shell.calls).toEqual(['update_check', 'update_apply']);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe("Couldn't install the update. We'll offer it again later.");
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeTruthy();
  });

  it.each<[string, unknown, string, string]>([
    ['nothing new', null, 'status', "You're up to date."],
    ['a failure', () => Promise.reject('update: offline'), 'alert', "Couldn't check for updates. Try again."],
  ])('after a check with %s', async (_name, answer, role, text) => {
    setShellBridge(new FakeShell({ update_check: answer }));
    store().setConfig(CONFIG);
    render(<LoginUpdateFooter />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    expect(screen.getByRole(role).textContent).toBe(text);
  });
});

describe('UpdateStatusBar', () => {
  it('shows nothing without an update, the offer with one, and hides it on dismiss', async () => {
    const shell = new FakeShell({ update_apply: () => new Promise(() => undefined) });
    setShellBridge(shell);
    const { container } = render(<UpdateStatusBar />);
    expect(container.innerHTML).toBe('');
    act(() => store().setUpdate('0.2.0'));
    expect(screen.getByRole('status').textContent).toContain('Version 0.2.0 is available. Restart to install it.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(container.innerHTML).toBe('');
    act(() => store().setUpdate('0.2.0'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Restart' })));
    expect(shell.calls).toEqual(['update_apply']);
    expect(screen.getByRole('status').textContent).toBe('Installing…');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('disables both buttons while checking', () => {
    act(() => {
      store().setUpdate('0.2.0');
      store().setUpdateStatus('checking');
    });
    render(<UpdateStatusBar />);
    for (const name of ['Restart', 'Dismiss']) expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
  });
});

vi.mock('../../shared/telemetry/report-crash', async (orig) => ({ ...(await orig<typeof import('../../shared/telemetry/report-crash')>()), reportCrash: vi.fn() }));
