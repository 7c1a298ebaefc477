import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import type { MeAnswer } from '../../../protocol/src/api';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import type { RealtimeBus } from '../shared/realtime/bus';
import { onLoginProof } from '../features/deep-links/login-proof';
import { queueShellLink, resetShellLinksForTesting, setShellLinkHandler } from '../features/deep-links/shell-link-buffer';
import { fileToken } from '../shared/api/file-token';
import { FakeShell } from '../../tests/fakes/shell';
import { setShellBridge } from '../host/host';
import { App } from './app';
import { meQueryOptions } from '../shared/session/session-queries';
import { useSessionMachinery } from './use-session-machinery';
import { providers, testQueryClient } from '../../tests/render';

let where = '';
function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function client() {
  return testQueryClient();
}

function renderAt(path: string, c = client()) {
  render(
    <App
      client={c}
      router={(routes) => (
        <MemoryRouter initialEntries={[path]}>
          {routes}
          <Where />
        </MemoryRouter>
      )}
    />,
  );
  return c;
}

const fileTokenAsked = () =>
  (vi.mocked(fetch).mock.calls as unknown as [string][]).some(([url]) => String(url).endsWith('/auth/file-token'));

const signedOut = { 'GET /me': { status: 401, body: { error: 'unauthenticated' } } };
const config = { 'GET /auth/config': { body: { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false } } };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the application frame', () => {
  it.each<[string, string, Record<string, { status?: number; body?: unknown }>, string]>([
    ['a signed-out visit to the console', '/admin', { ...signedOut, ...config }, '/login?next=%2Fadmin'],
    ['a signed-out visit with registration open', '/c/C1', { ...signedOut, ...config, 'GET /auth/registration-open': { body: { open: true } } }, '/signup'],
    ['a signed-out visit with registration closed', '/c/C1', { ...signedOut, ...config, 'GET /auth/registration-open': { body: { open: false } } }, '/login'],
    ['a signed-in visit to sign-in with next billing', '/login?next=%2Fsettings%2Fbilling', { 'GET /me': { body: ME } }, '/settings/billing'],
    ['/skills', '/skills', { 'GET /me': { body: ME } }, '/automation'],
    ['/platform', '/platform', { 'GET /me': { body: ME } }, '/bots'],
    ['a user without a team', '/members', { 'GET /me': { body: { ...ME, workspaceId: undefined } } }, '/new-team'],
    [
      'home with only direct conversations',
      '/',
      { 'GET /me': { body: ME }, 'GET /conversations': { body: { conversations: [{ id: 'D1', kind: 'dm' }] } } },
      '/welcome',
    ],
    [
      'home opens the first channel',
      '/',
      { 'GET /me': { body: ME }, 'GET /conversations': { body: { conversations: [{ id: 'D1', kind: 'dm' }, { id: 'C7', kind: 'channel' }, { id: 'C8', kind: 'channel' }] } } },
      '/c/C7',
    ],
    ['a failed user record counts as signed out', '/members', { 'GET /me': { status: 500 }, ...config }, '/login'],
  ])('%s: from %s', async (_name, path, routes, landing) => {
    stubServer(routes);
    renderAt(path);
    await waitFor(() => expect(where).toBe(landing));
  });

  it('an invitation is open to signed-out visitors and leads them on to sign-in and back', async () => {
    stubServer({
      ...signedOut,
      ...config,
      'GET /auth/registration-open': { body: { open: true } },
      'GET /invite/abcdefghijklmnop': { body: { kind: 'link', workspace: { id: 'W2', name: 'Lighthouse', handle: 'lighthouse' }, emailHint: null, viewer: null } },
    });
    renderAt('/invite/abcdefghijklmnop');
    expect(await screen.findByRole('heading', { name: 'Join Lighthouse' })).toBeTruthy();
    expect(where).toBe('/invite/abcdefghijklmnop');
    fireEvent.click(await screen.findByRole('link', { name: 'Sign in' }));
    await waitFor(() => expect(where).toBe('/login?next=%2Finvite%2Fabcdefghijklmnop'));
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeTruthy();
  });

  it('shows loading while the user record is on its way', async () => {
    let answer!: (v: { body: unknown }) => void;
    stubServer({ 'GET /me': () => new Promise((r) => (answer = r)) });
    renderAt('/members');
    expect(screen.getByText('loading…').getAttribute('role')).toBe('status');
    answer({ body: ME });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Account · @ada' })).toBeTruthy());
  });

  it('a start with the user record already in asks nothing about registration', async () => {
    const server = stubServer({ 'GET /me': { body: ME } });
    const c = client();
    c.setQueryData(meQueryOptions().queryKey, ME as unknown as MeAnswer);
    renderAt('/members', c);
    await screen.findByRole('button', { name: 'Account · @ada' });
    expect(server.requests.map((r) => r.path)).not.toContain('/auth/registration-open');
  });

  it('in a token session waits for the first file-token answer before showing a signed-in screen', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    let answer!: (v: { body: unknown }) => void;
    stubServer({ 'GET /me': { body: ME }, 'POST /auth/file-token': () => new Promise((r) => (answer = r)) });
    renderAt('/members');
    await waitFor(() => expect(fileTokenAsked()).toBe(true));
    expect(screen.getByText('loading…')).toBeTruthy();
    answer({ body: { token: 'ft', expiresInSec: 600 } });
    await screen.findByRole('button', { name: 'Account · @ada' });
    cleanup();
    fileToken.stop();
  });

  it('signing in from a signed-out console visit goes on to the console', async () => {
    let signedIn = false;
    const server = stubServer({
      ...config,
      'GET /me': () => (signedIn ? { body: ME } : { status: 401, body: {} }),
      'POST /auth/login': () => {
        signedIn = true;
        return { body: { workspaceId: 'W1', user: ME.user } };
      },
    });
    renderAt('/admin');
    await waitFor(() => expect(where).toBe('/login?next=%2Fadmin'));
    const email = await screen.findByLabelText('Email');
    fireEvent.change(email, { target: { value: 'ada@example.com' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'pw' } });
    fireEvent.submit(email.closest('form')!);
    await waitFor(() => expect(where).toBe('/admin'));
    expect(server.requests.find((r) => r.path === '/auth/login')?.body).toEqual({ email: 'ada@example.com', password: 'pw', session: 'cookie' });
  });
});

describe('links from the shell', () => {
  afterEach(() => {
    resetShellLinksForTesting();
    setShellBridge(null);
  });

  it('a link held before the page was ready opens after sign-in; a sign-in link reaches its waiter at once', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    setShellBridge(new FakeShell());
    const proofs: string[] = [];
    const off = onLoginProof((code, proof) => proofs.push(`${code}:${proof}`));
    queueShellLink('tidewren://invite/abcdefghijklmnop');
    queueShellLink('tidewren://login/ABCD/' + 'p'.repeat(32));
    let signedIn = false;
    stubServer({ ...config, 'GET /me': () => (signedIn ? { body: ME } : { status: 401, body: {} }) });
    const c = renderAt('/');
    await waitFor(() => expect(where).toBe('/login'));
    expect(proofs).toEqual(['ABCD:' + 'p'.repeat(32)]);
    signedIn = true;
    await c.invalidateQueries({ queryKey: meQueryOptions().queryKey });
    await waitFor(() => expect(where).toBe('/invite/abcdefghijklmnop'));
    off();
  });

  it('in a browser nobody takes links: they stay held', async () => {
    queueShellLink('tidewren://invite/abcdefghijklmnop');
    stubServer({ ...config, 'GET /me': { status: 401, body: {} } });
    renderAt('/');
    await waitFor(() => expect(where).toBe('/login'));
    const got: string[] = [];
    setShellLinkHandler((text) => got.push(text));
    expect(got).toEqual(['tidewren://invite/abcdefghijklmnop']);
  });
});

describe('the realtime connection follows the user record', () => {
  it('connects with a record, reconnects when it is replaced and disconnects when it goes', async () => {
    const calls: string[] = [];
    const listeners: ((e: { type: string }) => void)[] = [];
    const bus = {
      connect: () => calls.push('connect'),
      disconnect: () => calls.push('disconnect'),
      on: (fn: (e: { type: string }) => void) => {
        listeners.push(fn);
        return () => undefined;
      },
    } as unknown as RealtimeBus;
    stubServer({ 'POST /me/language': { status: 204 } });
    const c = client();
    const wrapper = providers({ client: c, path: false });
    const { rerender } = renderHook(({ me }: { me: typeof ME | null }) => useSessionMachinery(me as never, bus), {
      wrapper,
      initialProps: { me: null as typeof ME | null },
    });
    expect(calls).toEqual([]);
    rerender({ me: ME });
    expect(calls).toEqual(['connect']);
    rerender({ me: ME });
    expect(calls).toEqual(['connect']);
    rerender({ me: { ...ME, memberId: 'M2' } });
    expect(calls).toEqual(['connect', 'disconnect', 'connect']);
    rerender({ me: null });
    expect(calls).toEqual(['connect', 'disconnect', 'connect', 'disconnect']);

    // "bus.unauthorized" makes the user record be asked again.
    c.setQueryData(meQueryOptions().queryKey, ME as MeAnswer);
    const invalidate = vi.spyOn(c, 'invalidateQueries');
    for (const fn of listeners) fn({ type: 'bus.unauthorized' });
    expect(invalidate).toHaveBeenCalledWith({ queryKey: meQueryOptions().queryKey });
    for (const fn of listeners) fn({ type: 'bus.resynced' });
    expect(invalidate).toHaveBeenCalledTimes(2);
  });
});
