import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { NewTeamPage } from './new-team-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

function renderPage(client = testQueryClient()) {
  client.setQueryData(['me'], { ...ME, workspaceId: undefined, workspaces: [] });
  renderWithProviders(
    <Routes>
      <Route path="/new-team" element={<NewTeamPage />} />
      <Route path="/" element={<h1>Home</h1>} />
    </Routes>,
    { client, path: '/new-team' },
  );
  return client;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('NewTeamPage', () => {
  it('creates the team with the trimmed name, refreshes the user and the conversations, and goes home', async () => {
    const server = stubServer({ 'POST /workspaces': { body: { id: 'W9' } }, 'GET /me': { body: ME }, 'GET /conversations': { body: { conversations: [] } } });
    const client = renderPage();
    client.setQueryData(['conversations'], { conversations: [] });
    const create = screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Team name'), { target: { value: '   ' } });
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Team name'), { target: { value: '  Nova Lab  ' } });
    fireEvent.click(create);
    await screen.findByRole('heading', { name: 'Home' });
    expect(server.requests.filter((r) => r.method === 'POST')).toEqual([{ method: 'POST', path: '/workspaces', body: { name: 'Nova Lab' } }]);
    expect(client.getQueryState(['conversations'])?.isInvalidated).toBe(true);
    expect(server.requests.some((r) => r.method === 'GET' && r.path === '/me')).toBe(true);
  });

  it.each([
    ['an operator', { status: 200, body: { allowed: true } }, true],
    ['someone the access call does not allow', { status: 200, body: { allowed: false } }, false],
    ['someone who is no operator (404)', { status: 404, body: { error: 'not_found' } }, false],
    ['anyone when the access call fails', { status: 500, body: { error: 'server_error' } }, false],
  ])('offers the operator console to %s only where the access call allows it', async (_who, answer, offered) => {
    const server = stubServer({ 'GET /admin/access': answer });
    renderPage();
    await waitFor(() => expect(server.requests.some((r) => r.path === '/admin/access')).toBe(true));
    if (offered) expect((await screen.findByRole('link', { name: 'Admin' })).getAttribute('href')).toBe('/admin');
    else {
      await waitFor(() => expect(screen.getByRole('button', { name: 'Sign out' })).toBeTruthy());
      expect(screen.queryByRole('link', { name: 'Admin' })).toBeNull();
    }
  });

  it('takes at most 100 characters', () => {
    stubServer({});
    renderPage();
    expect((screen.getByLabelText('Team name') as HTMLInputElement).maxLength).toBe(100);
  });

  it('shows a failure in words and keeps the typed name', async () => {
    stubServer({ 'POST /workspaces': { status: 429, body: { error: 'rate_limited' } } });
    renderPage();
    fireEvent.change(screen.getByLabelText('Team name'), { target: { value: 'Nova Lab' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Too many requests. Try again in a moment.');
    expect((screen.getByLabelText('Team name') as HTMLInputElement).value).toBe('Nova Lab');
    expect((screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('offers a way out: signing out ends the server session', async () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    const server = stubServer({ 'POST /auth/logout': { status: 204 } });
    renderPage();
    expect(screen.getByText(/Signed in as ada@example.com/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(assign).toHaveBeenCalledWith('/login'));
    expect(server.requests.map((r) => `${r.method} ${r.path}`)).toContain('POST /auth/logout');
  });
});
