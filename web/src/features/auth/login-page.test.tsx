import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubServer } from '../../../tests/fakes/server-stub';
import { FakeShell } from '../../../tests/fakes/shell';
import { createWebTokenStore, setTokenStore } from '../../shared/api/token-store';
import { setCrashSink, type CrashReport } from '../../shared/telemetry/report-crash';
import { offerLoginProof } from '../deep-links';
import { setShellBridge } from '../../host/host';
import { LoginPage } from './login-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const CONFIG = { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false };
const DEVICE = { mode: 'local', localAccount: false, vellicorLogin: true, googleLogin: false, appleWebLogin: false };

function renderLogin(path = '/login') {
  const client = testQueryClient();
  renderWithProviders(<LoginPage />, { client, path });
  return client;
}

function inShell(shell = new FakeShell()) {
  vi.stubGlobal('__LARKSPIN__', {});
  setShellBridge(shell);
  return shell;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setShellBridge(null);
  setCrashSink(null);
  setTokenStore(createWebTokenStore(null));
});

describe('LoginPage', () => {
  it('never offers Apple in the shell', async () => {
    inShell();
    stubServer({ 'GET /auth/config': { body: { ...CONFIG, googleLogin: true, appleWebLogin: true } } });
    renderLogin();
    await screen.findByRole('button', { name: 'Continue with Google' });
    expect(screen.queryByRole('button', { name: 'Continue with Apple' })).toBeNull();
    expect(screen.getByText('or')).toBeTruthy();
  });

  it.each([
    ['on the Google line when Google shows', { googleLogin: true, appleWebLogin: true }, 'Continue with Google'],
    ['on the Apple line without Google', { googleLogin: false, appleWebLogin: true }, 'Continue with Apple'],
  ])('shows a shared provider error %s', async (_name, flags, button) => {
    stubServer({ 'GET /auth/config': { body: { ...CONFIG, ...flags } } });
    renderLogin('/login?error=registration_closed');
    const line = (await screen.findByRole('button', { name: button })).parentElement!;
    expect(line.querySelector('[role="alert"]')!.textContent).toBe('New sign-ups are closed. Sign in with an existing account.');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('ignores an error parameter it does not know', async () => {
    stubServer({ 'GET /auth/config': { body: { ...CONFIG, googleLogin: true } } });
    renderLogin('/login?error=<b>made up</b>');
    await screen.findByRole('button', { name: 'Continue with Google' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers to try again when the server cannot be reached', async () => {
    let reachable = false;
    const server = stubServer({});
    server.fetchMock.mockImplementation(async () => {
      if (!reachable) throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(CONFIG), { status: 200 });
    });
    renderLogin();
    await screen.findByText('Could not reach the server. Check your connection and try again.');
    reachable = true;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByRole('heading', { name: 'Welcome back' });
  });

  it('a failed password sign-in shows its sentence under the form', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/login': { status: 400, body: { error: 'invalid_credentials' } } });
    renderLogin();
    fireEvent.change(await screen.findByLabelText('Email'), { target: { value: 'a@b.example' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'x' } });
    fireEvent.submit(screen.getByLabelText('Email').closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toBe('Wrong email or password.');
  });
});

describe('DeviceLogin in the shell', () => {
  const start = { deviceCode: 'dev', userCode: 'WXYZ-1234', verifyUrl: 'http://127.0.0.1:8787/activate?code=WXYZ-1234', expiresInSec: 600, intervalSec: 30 };

  it('a sign-in link with the code in lower case wakes the poll at once, and a reply without a token fails visibly', async () => {
    const reports: CrashReport[] = [];
    setCrashSink((r) => reports.push(r));
    const shell = inShell();
    const server = stubServer({
      'GET /auth/config': { body: DEVICE },
      'POST /auth/device/start': { body: start },
      'POST /auth/device/poll': { body: { status: 'approved', workspaceId: 'W1' } },
    });
    const client = renderLogin();
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    fireEvent.click(await screen.findByRole('button', { name: 'Sign in or sign up with email' }));
    expect((await screen.findByTestId('approval-code')).textContent).toBe('WXYZ-1234');
    await waitFor(() => expect(shell.calls).toContain('open_external'));
    expect(shell.commands.find((c) => c.command === 'open_external')!.args).toEqual({
      url: 'http://127.0.0.1:8787/activate?code=WXYZ-1234&return=tidewren',
    });
    offerLoginProof('wxyz-1234', 'p'.repeat(32));
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
    const poll = server.requests.find((r) => r.path === '/auth/device/poll')!;
    expect(poll.body).toEqual({ deviceCode: 'dev', proof: 'p'.repeat(32), session: 'token' });
    expect(invalidate).not.toHaveBeenCalled();
    expect(reports.map((r) => r.message)).toEqual(['device login failed (email): session_token_missing']);
  });

  it('refuses to open a verification address that is not https or loopback', async () => {
    const reports: CrashReport[] = [];
    setCrashSink((r) => reports.push(r));
    const shell = inShell();
    stubServer({ 'GET /auth/config': { body: DEVICE }, 'POST /auth/device/start': { body: { ...start, verifyUrl: 'javascript:alert(1)' } } });
    renderLogin();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue with GitHub' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
    expect(shell.calls).not.toContain('open_external');
    expect(reports.map((r) => r.message)).toEqual(['device login failed (github): invalid_verify_url']);
  });

  it('cancel goes back to the provider buttons', async () => {
    inShell();
    stubServer({ 'GET /auth/config': { body: DEVICE }, 'POST /auth/device/start': { body: start } });
    renderLogin();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue with Google' }));
    await screen.findByTestId('approval-code');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await screen.findByRole('button', { name: 'Continue with Google' });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('GoogleLogin in the shell', () => {
  const start = { id: 'flow-7', url: 'http://127.0.0.1:8787/auth/provider/google?id=flow-7', ticket: 'tk', expiresInSec: 300 };

  it('opens the system browser, finishes with the proof of its own flow and keeps the token', async () => {
    const shell = inShell();
    const stored: (string | null)[] = [];
    setTokenStore({ get: () => stored.at(-1) ?? null, set: (t) => void stored.push(t), clear: () => void stored.push(null) });
    const server = stubServer({
      'GET /auth/config': { body: { ...CONFIG, googleLogin: true } },
      'POST /auth/google/start': { body: start },
      'POST /auth/google/finish': { body: { sessionToken: 'tok-9', workspaceId: null, user: {} } },
    });
    renderLogin();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue with Google' }));
    await screen.findByText("Finish signing in with Google in your browser, then you'll come back here.");
    await waitFor(() => expect(shell.commands.find((c) => c.command === 'open_external')?.args).toEqual({ url: start.url }));
    offerLoginProof('FLOW-7', 'wrong-case');
    offerLoginProof('flow-7', 'the-proof');
    await waitFor(() => expect(stored).toEqual(['tok-9']));
    expect(server.requests.find((r) => r.path === '/auth/google/finish')!.body).toEqual({ id: 'flow-7', ticket: 'tk', proof: 'the-proof', session: 'token' });
  });

  it('a finished sign-in without a token shows an error instead of returning signed out', async () => {
    inShell();
    stubServer({
      'GET /auth/config': { body: { ...CONFIG, googleLogin: true } },
      'POST /auth/google/start': { body: start },
      'POST /auth/google/finish': { body: { workspaceId: 'W1', user: {} } },
    });
    renderLogin();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue with Google' }));
    await screen.findByText('Open the browser again');
    offerLoginProof('flow-7', 'p');
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
  });
});
