import { cleanup, fireEvent, screen } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubServer } from '../../../tests/fakes/server-stub';
import { createWebTokenStore, setTokenStore, tokenStore } from '../../shared/api/token-store';
import { PasswordResetPage } from './password-reset-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

function renderAt(path: string) {
  const client = testQueryClient();
  renderWithProviders(
    <Routes>
      <Route path="/forgot-password" element={<PasswordResetPage />} />
      <Route path="/reset-password" element={<PasswordResetPage />} />
      <Route path="/login" element={<h1>Sign-in page</h1>} />
    </Routes>,
    { client, path },
  );
}

const REQUESTED = 'If this email has an account, a reset link is on its way. Check your inbox.';
const UPDATED = 'Your password was updated. Sign in with your new password.';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setTokenStore(createWebTokenStore(null));
});

describe('PasswordResetPage, asking for a link', () => {
  it('sends the address, empties the field and says a link is on its way', async () => {
    const server = stubServer({ 'POST /auth/request-reset': { status: 204 } });
    renderAt('/forgot-password');
    expect(screen.getByRole('heading', { name: 'Reset your password' })).toBeTruthy();
    const send = screen.getByRole('button', { name: 'Send reset link' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    const email = screen.getByLabelText('Email') as HTMLInputElement;
    fireEvent.change(email, { target: { value: ' ada@example.com ' } });
    fireEvent.click(send);
    expect((await screen.findByRole('status')).textContent).toBe(REQUESTED);
    expect(email.value).toBe('');
    expect(server.requests.filter((r) => r.method === 'POST')).toEqual([{ method: 'POST', path: '/auth/request-reset', body: { email: 'ada@example.com' } }]);
  });

  it('reads "Please wait…" while the request runs', async () => {
    let answer: (value: { status: number }) => void = () => {};
    stubServer({ 'POST /auth/request-reset': () => new Promise((resolve) => (answer = resolve)) });
    renderAt('/forgot-password');
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'ada@example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send reset link' }));
    expect(((await screen.findByRole('button', { name: 'Please wait…' })) as HTMLButtonElement).disabled).toBe(true);
    answer({ status: 204 });
    await screen.findByRole('status');
    expect(screen.getByRole('button', { name: 'Send reset link' })).toBeTruthy();
  });

  it.each([
    ['a refused address', { status: 400, body: { error: 'validation' } }, 'Some fields are missing or invalid.'],
    ['too many requests', { status: 429, body: { error: 'rate_limited' } }, 'Something went wrong. Try again.'],
    ['a server failure', { status: 500, body: {} }, 'Server error (500). Try again.'],
  ])('%s shows its sentence and keeps the address', async (_name, answer, sentence) => {
    stubServer({ 'POST /auth/request-reset': answer });
    renderAt('/forgot-password');
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'ada@example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send reset link' }));
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
    expect(screen.queryByRole('status')).toBeNull();
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('ada@example.com');
  });

  it('leads back to sign-in', async () => {
    stubServer({});
    renderAt('/forgot-password');
    fireEvent.click(screen.getByRole('link', { name: 'Back to sign in' }));
    await screen.findByRole('heading', { name: 'Sign-in page' });
  });
});

describe('PasswordResetPage, choosing the new password', () => {
  it.each([
    ['seven77', false],
    ['eight888', true],
  ])('with the password %s "Update password" is enabled: %s', (password, enabled) => {
    stubServer({});
    renderAt('/reset-password?token=rst-1');
    expect(screen.getByRole('heading', { name: 'Choose a new password' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('New password'), { target: { value: password } });
    expect((screen.getByRole('button', { name: 'Update password' }) as HTMLButtonElement).disabled).toBe(!enabled);
  });

  it('sends the token with the password, empties the field and signs nobody in', async () => {
    tokenStore.set('old-session');
    const server = stubServer({ 'POST /auth/reset-password': { status: 204 } });
    renderAt('/reset-password?token=rst-1');
    const field = screen.getByLabelText('New password') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'a new secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update password' }));
    expect((await screen.findByRole('status')).textContent).toBe(UPDATED);
    expect(field.value).toBe('');
    expect(server.requests.filter((r) => r.method === 'POST')).toEqual([
      { method: 'POST', path: '/auth/reset-password', body: { token: 'rst-1', password: 'a new secret' } },
    ]);
    expect(tokenStore.get()).toBe('old-session');
    expect(screen.getByRole('link', { name: 'Back to sign in' })).toBeTruthy();
  });

  it('an unusable link shows the error sentence', async () => {
    stubServer({ 'POST /auth/reset-password': { status: 400, body: { error: 'invalid_token' } } });
    renderAt('/reset-password?token=used-up');
    fireEvent.change(screen.getByLabelText('New password'), { target: { value: 'a new secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update password' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('an empty token asks for a link instead', () => {
    stubServer({});
    renderAt('/reset-password?token=');
    expect(screen.getByRole('heading', { name: 'Reset your password' })).toBeTruthy();
  });
});
