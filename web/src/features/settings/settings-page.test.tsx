import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { createWebTokenStore, setTokenStore, tokenStore } from '../../shared/api/token-store';
import { AccountDeletion } from './account-deletion';
import { ChangePasswordSection } from './profile-sections';
import { SettingsPage } from './settings-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const USER = { ...ME.user, avatarColor: '#333', avatarUrl: null, statusEmoji: null, statusText: null, statusExpiresAt: null };
const SIGNED_IN = { ...ME, user: USER, workspaces: [{ ...ME.workspaces[0], mission: null, budgetUsdMonth: null }] };
const DIRECTORY = { humans: [{ memberId: 'M1', id: 'U1', kind: 'user', name: 'Ada', handle: 'ada', statusEmoji: null, statusText: null, statusExpiresAt: null, avatarUrl: null }], agents: [] };

function renderSettings(node = <SettingsPage />, me: unknown = SIGNED_IN) {
  const client = testQueryClient();
  client.setQueryData(['me'], me);
  client.setQueryData(['members'], DIRECTORY);
  renderWithProviders(
    <Routes>
      <Route path="/settings" element={node} />
      <Route path="/login" element={<h1>Sign-in page</h1>} />
    </Routes>,
    { client, path: '/settings' },
  );
  return client;
}

const baseRoutes = {
  'GET /me': { body: SIGNED_IN },
  'GET /members': { body: DIRECTORY },
  'GET /auth/config': { body: { mode: 'local', localAccount: true } },
  'GET /blocks': { body: { blocks: [] } },
  'GET /workspaces/W1/members': { body: { members: [{ userId: 'U1', memberId: 'M1', role: 'admin' }] } },
  'GET /auth/invites': { body: { invites: [] } },
};

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
  setTokenStore(createWebTokenStore(null));
});

describe('SettingsPage', () => {
  it('shows its sections in order', async () => {
    stubServer(baseRoutes);
    renderSettings();
    await screen.findByRole('heading', { name: 'Members & access' });
    await screen.findByRole('heading', { name: 'Blocked people' });
    const headings = screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent);
    expect(headings).toEqual([
      'Language',
      'Profile',
      'Delete account',
      'Workspace mission',
      'Monthly agent budget',
      'Members & access',
      'Blocked people',
      'Reports',
      'Notifications',
      'Theme',
      'Usage statistics',
      'Help',
    ]);
    expect(screen.getByRole('link', { name: 'Email support@tidewren.example' }).getAttribute('href')).toBe('mailto:support@tidewren.example?subject=Tidewren%20feedback');
    expect(screen.getByRole('radiogroup', { name: 'Theme' })).toBeTruthy();
  });

  it('sets a status from a quick pick and writes the answer into the caches', async () => {
    const saved = { ...USER, statusEmoji: '🌴', statusText: 'On vacation', statusExpiresAt: null };
    // The directory's refetch stays pending, so the cache shows what the answer wrote into it.
    const server = stubServer({ ...baseRoutes, 'GET /members': () => new Promise(() => {}), 'PATCH /users/me': { body: { user: saved } } });
    const client = renderSettings();
    const save = screen.getByRole('button', { name: 'Save status' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '🌴 On vacation' }));
    expect((screen.getByLabelText('Emoji') as HTMLInputElement).value).toBe('🌴');
    expect(screen.getByText('11/100')).toBeTruthy();
    fireEvent.click(save);
    await waitFor(() => expect((client.getQueryData(['me']) as typeof SIGNED_IN).user.statusText).toBe('On vacation'));
    expect(server.requests.find((r) => r.method === 'PATCH')?.body).toEqual({ statusEmoji: '🌴', statusText: 'On vacation', statusExpiresAt: null });
    expect((client.getQueryData(['members']) as typeof DIRECTORY).humans[0]!.statusEmoji).toBe('🌴');
    expect(await screen.findByRole('button', { name: 'Clear status' })).toBeTruthy();
  });

  it('refuses an invalid status before any request, keeping what was typed', async () => {
    const server = stubServer(baseRoutes);
    renderSettings();
    fireEvent.change(screen.getByLabelText('Emoji'), { target: { value: '🎉 🎉' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save status' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/^That status can't be saved — use up to 100 characters/);
    expect(server.requests.some((r) => r.method === 'PATCH')).toBe(false);
    expect((screen.getByLabelText('Emoji') as HTMLInputElement).value).toBe('🎉 🎉');
  });

  it('sends only the changed profile fields, the handle without its "@"', async () => {
    let handle = 'ada';
    const server = stubServer({
      ...baseRoutes,
      'GET /me': () => ({ body: { ...SIGNED_IN, user: { ...USER, handle } } }),
      'PATCH /users/me': () => {
        handle = 'ada.l';
        return { body: { user: { ...USER, handle } } };
      },
    });
    renderSettings();
    const save = screen.getByRole('button', { name: 'Save profile' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Handle'), { target: { value: ' @ada.l ' } });
    fireEvent.click(save);
    expect(await screen.findByText('Saved.')).toBeTruthy();
    expect(server.requests.find((r) => r.method === 'PATCH')?.body).toEqual({ handle: 'ada.l' });
    // The field takes the saved record once the user record is read again, which can be a turn after the notice.
    await waitFor(() => expect((screen.getByLabelText('Handle') as HTMLInputElement).value).toBe('ada.l'));
    expect(save.disabled).toBe(true);
  });

  it('shows a taken handle in words and keeps it in the field', async () => {
    stubServer({ ...baseRoutes, 'PATCH /users/me': { status: 409, body: { error: 'handle_in_use' } } });
    renderSettings();
    fireEvent.change(screen.getByLabelText('Handle'), { target: { value: 'grace' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect((await screen.findByRole('alert')).textContent).toBe('That handle is already taken.');
    expect((screen.getByLabelText('Handle') as HTMLInputElement).value).toBe('grace');
  });

  it('refuses a photo whose bytes are not a picture, whatever its name', async () => {
    const server = stubServer(baseRoutes);
    renderSettings();
    const input = screen.getByLabelText('Profile photo file');
    fireEvent.change(input, { target: { files: [new File(['just some text'], 'me.png', { type: 'image/png' })] } });
    expect((await screen.findByRole('alert')).textContent).toBe('Use a PNG, JPEG, WebP or GIF up to 2 MB.');
    expect(server.requests.some((r) => r.path === '/users/me/avatar')).toBe(false);
  });

  it('keeps the password button off until the new password is long enough and confirmed', () => {
    stubServer(baseRoutes);
    renderSettings();
    const change = screen.getAllByRole('button', { name: 'Change password' })[0] as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Current'), { target: { value: 'old-password' } });
    fireEvent.change(screen.getByLabelText('New'), { target: { value: 'new-password' } });
    fireEvent.change(screen.getByLabelText('Confirm'), { target: { value: 'new-passwork' } });
    expect(screen.getByText("Passwords don't match.")).toBeTruthy();
    expect(change.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Confirm'), { target: { value: 'new-password' } });
    expect(change.disabled).toBe(false);
  });

  it('refuses a negative budget and sends an emptied one as unlimited', async () => {
    const workspace = { ...SIGNED_IN.workspaces[0]!, budgetUsdMonth: 25 };
    const server = stubServer({ ...baseRoutes, 'PATCH /workspaces/W1': { status: 204 } });
    renderSettings(<SettingsPage />, { ...SIGNED_IN, workspaces: [workspace] });
    const field = screen.getByRole('spinbutton', { name: 'Monthly agent budget' });
    fireEvent.change(field, { target: { value: '-5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save budget' }));
    expect(await screen.findByText('Enter a dollar amount, or leave empty for unlimited.')).toBeTruthy();
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save budget' }));
    await waitFor(() => expect(server.requests.find((r) => r.method === 'PATCH')?.body).toEqual({ budgetUsdMonth: null }));
  });
});

describe('an account without a password of its own', () => {
  const PROVIDER = { ...SIGNED_IN, user: { ...SIGNED_IN.user, email: 'ada@example.test', hasPassword: false } };

  it('sets a first password without asking for a current one', async () => {
    const server = stubServer({ ...baseRoutes, 'POST /auth/change-password': { status: 204 } });
    renderSettings(<ChangePasswordSection />, PROVIDER);
    expect(screen.queryByLabelText('Current')).toBeNull();
    expect(screen.getByRole('group', { name: 'Set a password' })).toBeTruthy();
    const set = screen.getByRole('button', { name: 'Set a password' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('New'), { target: { value: 'first-password' } });
    expect(set.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Confirm'), { target: { value: 'first-password' } });
    fireEvent.click(set);
    expect(await screen.findByText('Password set.')).toBeTruthy();
    expect(server.requests.find((r) => r.path === '/auth/change-password')!.body).toEqual({ newPassword: 'first-password' });
  });

  it('deletes the account once its e-mail address is typed again, and says so when the server disagrees', async () => {
    let answer: { status: number; body?: unknown } = { status: 403, body: { error: 'invalid_confirmation' } };
    const server = stubServer({ 'POST /account/delete': () => answer });
    tokenStore.set('tok');
    renderSettings(<AccountDeletion confirm={() => true} />, PROVIDER);
    expect(screen.queryByLabelText('Current password')).toBeNull();
    const field = screen.getByLabelText('Type your email address to confirm');
    const remove = screen.getByRole('button', { name: 'Delete account' }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: 'someone@example.test' } });
    expect(remove.disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' Ada@Example.test ' } });
    expect(remove.disabled).toBe(false);
    fireEvent.click(remove);
    expect((await screen.findByRole('alert')).textContent).toBe("That address isn't your account's email. You are still signed in.");
    expect(server.requests[0]!.body).toEqual({ confirmEmail: 'Ada@Example.test' });
    answer = { status: 204 };
    fireEvent.click(remove);
    await screen.findByRole('heading', { name: 'Sign-in page' });
    expect(tokenStore.get()).toBeNull();
  });
});

describe('AccountDeletion', () => {
  it('the last admin of a team is told which team needs attention and stays signed in', async () => {
    stubServer({ 'POST /account/delete': { status: 409, body: { error: 'admin_required', workspaces: [{ id: 'W1', name: 'Harbor' }] } } });
    tokenStore.set('tok');
    renderSettings(<AccountDeletion confirm={() => true} />);
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Make another member an admin in each listed team, then try again.');
    expect(within(alert).getByRole('listitem').textContent).toBe('Harbor');
    expect(tokenStore.get()).toBe('tok');
  });

  it.each([
    ['billing_active', 'Cancel the subscription for each listed team, then try again.'],
    ['agents_present', 'Remove agents from each listed team, then try again.'],
    ['bots_present', 'Remove bot workspaces from each listed team, then try again.'],
  ])('a deletion held back by %s names what to do and the teams, and keeps the user signed in', async (code, sentence) => {
    stubServer({ 'POST /account/delete': { status: 409, body: { error: code, workspaces: [{ id: 'W3', name: 'Dock' }, { id: 'W4', name: 'Pier' }] } } });
    tokenStore.set('tok');
    renderSettings(<AccountDeletion confirm={() => true} />);
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(sentence);
    expect(alert.textContent).toContain('Teams that need attention:');
    expect(within(alert).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Dock', 'Pier']);
    expect(tokenStore.get()).toBe('tok');
  });

  it('asks first, and a refusal sends nothing', () => {
    const server = stubServer({});
    renderSettings(<AccountDeletion confirm={() => false} />);
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    expect(server.requests).toEqual([]);
  });

  it('once deleted, removes drafts, the token, the stores and the cache, and goes to sign-in', async () => {
    stubServer({ 'POST /account/delete': { status: 204 } });
    localStorage.setItem('tw:draft:C1', 'unsent');
    tokenStore.set('tok');
    const resetStores = vi.fn();
    const client = renderSettings(<AccountDeletion confirm={() => true} resetStores={resetStores} />);
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    await screen.findByRole('heading', { name: 'Sign-in page' });
    expect(localStorage.getItem('tw:draft:C1')).toBeNull();
    expect(tokenStore.get()).toBeNull();
    expect(resetStores).toHaveBeenCalled();
    expect(client.getQueryData(['members'])).toBeUndefined();
  });

  it('a wrong password says so; typing again clears it', async () => {
    stubServer({ 'POST /account/delete': { status: 403, body: { error: 'invalid_password' } } });
    renderSettings(<AccountDeletion confirm={() => true} />);
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    expect((await screen.findByRole('alert')).textContent).toBe('That password is incorrect. You are still signed in.');
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: 'pw2' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
