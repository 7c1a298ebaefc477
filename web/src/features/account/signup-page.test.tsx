import { cleanup, fireEvent, screen } from '@testing-library/react';
import { Route, Routes, useLocation, useNavigationType } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubServer } from '../../../tests/fakes/server-stub';
import { setBuildSettingsForTesting } from '../../shared/api/server-origin';
import { createWebTokenStore, setTokenStore, tokenStore } from '../../shared/api/token-store';
import { SignupPage } from './signup-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const CONFIG = { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false };
const USER = { id: 'U9', name: 'Grace Hopper', handle: 'grace', email: 'grace@example.test', emailVerified: false, uiLanguage: null };
const SIGNED_UP = { workspaceId: 'W9', user: USER, emailVerificationRequired: true };

let where = '';
let how = '';
function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  how = useNavigationType();
  return null;
}

function renderSignup() {
  const client = testQueryClient();
  renderWithProviders(
    <>
      <Routes>
        <Route path="/signup" element={<SignupPage />} />
        <Route path="/login" element={<h1>Sign-in page</h1>} />
        <Route path="/" element={<h1>Home</h1>} />
      </Routes>
      <Where />
    </>,
    { client, path: '/signup' },
  );
  return client;
}

const continueButton = () => screen.getByRole('button', { name: 'Continue' });

async function toAccountStep(team = 'Harbor Lab') {
  fireEvent.change(await screen.findByRole('textbox', { name: 'Name your workspace' }), { target: { value: team } });
  fireEvent.click(continueButton());
  await screen.findByRole('heading', { name: 'Create your account' });
}

function fillAccount(fields: Partial<Record<'name' | 'handle' | 'email' | 'password', string>> = {}) {
  const values = { name: 'Grace Hopper', handle: 'grace', email: 'grace@example.test', password: 'correct-horse', ...fields };
  fireEvent.change(screen.getByLabelText('Full name'), { target: { value: values.name } });
  fireEvent.change(screen.getByLabelText('handle'), { target: { value: values.handle } });
  fireEvent.change(screen.getByLabelText('Email'), { target: { value: values.email } });
  fireEvent.change(screen.getByLabelText('Password (8+ chars)'), { target: { value: values.password } });
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setBuildSettingsForTesting({});
  setTokenStore(createWebTokenStore(null));
});

describe('SignupPage', () => {
  it('names the team first, and a blank name does not move on', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG } });
    renderSignup();
    expect(screen.getByText('Step 1 of 2')).toBeTruthy();
    const team = screen.getByRole('textbox', { name: 'Name your workspace' });
    expect(team.getAttribute('placeholder')).toBe('Acme Team');
    expect(screen.getByText('Name your team and create your account. You can link a workspace bot later.')).toBeTruthy();

    fireEvent.change(team, { target: { value: '   ' } });
    fireEvent.click(continueButton());
    expect(screen.getByRole('heading', { name: 'Name your workspace' })).toBeTruthy();

    await toAccountStep();
    expect(screen.getByText('Step 2 of 2')).toBeTruthy();
    expect(screen.getByText("You'll be workspace admin.")).toBeTruthy();
  });

  it.each([
    ['a 7-character password', false, { password: 'seven77' }],
    ['an 8-character password', true, { password: 'eight888' }],
    ['8 characters that are 16 UTF-16 units', true, { password: '😀'.repeat(8) }],
    ['7 emoji', false, { password: '😀'.repeat(7) }],
    ['a blank name', false, { name: '  ' }],
    ['no handle', false, { handle: '' }],
    ['no e-mail', false, { email: '' }],
  ])('with %s "Continue" is enabled: %s', async (_name, enabled, fields) => {
    stubServer({ 'GET /auth/config': { body: CONFIG } });
    renderSignup();
    await toAccountStep();
    fillAccount(fields);
    expect((continueButton() as HTMLButtonElement).disabled).toBe(!enabled);
  });

  it('turns the handle into lower case as it is typed', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG } });
    renderSignup();
    await toAccountStep();
    const handle = screen.getByLabelText('handle') as HTMLInputElement;
    fireEvent.change(handle, { target: { value: 'GraceH' } });
    expect(handle.value).toBe('graceh');
    fireEvent.change(handle, { target: { value: 'graceHOPPER' } });
    expect(handle.value).toBe('gracehopper');
  });

  it('creates the team and its admin, refetches everything and leaves for home', async () => {
    const server = stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/signup': { body: SIGNED_UP } });
    const client = renderSignup();
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    await toAccountStep('  Harbor Lab ');
    fillAccount({ handle: 'Grace', email: ' grace@example.test ' });
    fireEvent.click(continueButton());
    await screen.findByRole('heading', { name: 'Home' });
    expect(where).toBe('/');
    expect(how).toBe('REPLACE');
    expect(server.requests.find((r) => r.path === '/auth/signup')!.body).toEqual({
      email: 'grace@example.test',
      password: 'correct-horse',
      name: 'Grace Hopper',
      handle: 'grace',
      workspaceName: 'Harbor Lab',
      session: 'cookie',
    });
    // Every query, not only the user record: the new session sees a different server.
    expect(invalidate).toHaveBeenCalledWith();
  });

  it('keeps the token of a token session', async () => {
    setBuildSettingsForTesting({ SESSION_MODE: 'token' });
    const server = stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/signup': { body: { ...SIGNED_UP, sessionToken: 'tok-signup' } } });
    renderSignup();
    await toAccountStep();
    fillAccount();
    fireEvent.click(continueButton());
    await screen.findByRole('heading', { name: 'Home' });
    expect(tokenStore.get()).toBe('tok-signup');
    expect(server.requests.find((r) => r.path === '/auth/signup')!.body).toMatchObject({ session: 'token' });
  });

  it('shows "Creating…" and sends once while the request runs', async () => {
    let answer: (value: { body: unknown }) => void = () => {};
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      'POST /auth/signup': () => new Promise((resolve) => (answer = resolve)),
    });
    renderSignup();
    await toAccountStep();
    fillAccount();
    fireEvent.click(continueButton());
    const busy = (await screen.findByRole('button', { name: 'Creating…' })) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.submit(busy.closest('form')!);
    answer({ body: SIGNED_UP });
    await screen.findByRole('heading', { name: 'Home' });
    expect(server.requests.filter((r) => r.path === '/auth/signup')).toHaveLength(1);
  });

  it.each([
    ['a taken address', { status: 409, body: { error: 'email_in_use' } }, 'That email is already registered. Try signing in instead.'],
    ['a taken handle', { status: 409, body: { error: 'handle_in_use' } }, 'That handle is taken. Pick another.'],
    ['a refused field', { status: 400, body: { error: 'validation' } }, 'Some fields are missing or invalid.'],
    ['a code without its own sentence', { status: 403, body: { error: 'registration_closed' } }, 'Something went wrong. Try again.'],
    ['a server failure', { status: 502, body: {} }, 'Server error (502). Try again.'],
  ])('%s shows its sentence and stays on the account step', async (_name, answer, sentence) => {
    stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/signup': answer });
    const client = renderSignup();
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    await toAccountStep();
    fillAccount();
    fireEvent.click(continueButton());
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
    expect(where).toBe('/signup');
    expect(invalidate).not.toHaveBeenCalled();
    expect((continueButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it('a token session answered without a token is a failure, not a sign-in', async () => {
    setBuildSettingsForTesting({ SESSION_MODE: 'token' });
    stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/signup': { body: SIGNED_UP } });
    renderSignup();
    await toAccountStep();
    fillAccount();
    fireEvent.click(continueButton());
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
    expect(tokenStore.get()).toBeNull();
    expect(where).toBe('/signup');
  });

  it('"Back" returns to the team name, keeps it and clears the error', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG }, 'POST /auth/signup': { status: 409, body: { error: 'email_in_use' } } });
    renderSignup();
    await toAccountStep('Harbor Lab');
    fillAccount();
    fireEvent.click(continueButton());
    await screen.findByRole('alert');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect((screen.getByRole('textbox', { name: 'Name your workspace' }) as HTMLInputElement).value).toBe('Harbor Lab');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(continueButton());
    await screen.findByRole('heading', { name: 'Create your account' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('links to sign-in for an existing account', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG } });
    renderSignup();
    expect(screen.getByText('Already have an account?')).toBeTruthy();
    fireEvent.click(screen.getByRole('link', { name: 'Sign in' }));
    await screen.findByRole('heading', { name: 'Sign-in page' });
  });

  it('hands over to sign-in when the server signs in only through the device flow', async () => {
    stubServer({ 'GET /auth/config': { body: { ...CONFIG, localAccount: false, mode: 'vellicor' } } });
    renderSignup();
    await screen.findByRole('heading', { name: 'Sign-in page' });
    expect(where).toBe('/login');
    expect(how).toBe('REPLACE');
  });
});
