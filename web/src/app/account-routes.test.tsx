import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { App } from './app';
import { testQueryClient } from '../../tests/render';

let where = '';
function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function renderAt(path: string) {
  const client = testQueryClient();
  render(
    <App
      client={client}
      router={(routes) => (
        <MemoryRouter initialEntries={[path]}>
          {routes}
          <Where />
        </MemoryRouter>
      )}
    />,
  );
}

const CONFIG = { 'GET /auth/config': { body: { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false } } };
const OPEN = { 'GET /auth/registration-open': { body: { open: true } } };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the account routes in the frame', () => {
  it.each([
    ['/signup', 'Name your workspace'],
    ['/forgot-password', 'Reset your password'],
    ['/reset-password?token=rst-1', 'Choose a new password'],
  ])('a signed-out visit to %s shows its page', async (path, heading) => {
    stubServer({ 'GET /me': { status: 401, body: { error: 'unauthenticated' } }, ...CONFIG, ...OPEN });
    renderAt(path);
    expect(await screen.findByRole('heading', { name: heading })).toBeTruthy();
    expect(where).toBe(path);
  });

  it('a finished sign-up is signed in: the user record is read again and the frame takes the new team home', async () => {
    let signedUp = false;
    const team = { ...ME, workspaceId: 'W9', workspaces: [{ id: 'W9', name: 'Harbor Lab', handle: 'harbor-lab', role: 'admin' }] };
    stubServer({
      ...CONFIG,
      ...OPEN,
      'GET /me': () => (signedUp ? { body: team } : { status: 401, body: { error: 'unauthenticated' } }),
      'POST /auth/signup': () => {
        signedUp = true;
        return { body: { workspaceId: 'W9', user: team.user, emailVerificationRequired: true } };
      },
      'GET /conversations': { body: { conversations: [] } },
    });
    renderAt('/signup');
    fireEvent.change(await screen.findByRole('textbox', { name: 'Name your workspace' }), { target: { value: 'Harbor Lab' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    fireEvent.change(await screen.findByLabelText('Full name'), { target: { value: 'Ada' } });
    fireEvent.change(screen.getByLabelText('handle'), { target: { value: 'ada' } });
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'ada@example.com' } });
    fireEvent.change(screen.getByLabelText('Password (8+ chars)'), { target: { value: 'long enough' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(where).toBe('/welcome'));
    expect(await screen.findByRole('button', { name: 'Account · @ada' })).toBeTruthy();
  });
});
