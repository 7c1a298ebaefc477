import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubServer } from '../../../tests/fakes/server-stub';
import { InviteLinksDialog } from './invite-links-dialog';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const CONFIG = { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false, inviteLinks: true, memberPolicy: 'open' };
const URL_1 = 'http://127.0.0.1/invite/linktoken0000000001';
const future = new Date(Date.now() + 7 * 86_400_000).toISOString();
const past = new Date(Date.now() - 60_000).toISOString();

function renderDialog(admin = true, onClose = () => {}) {
  const client = testQueryClient();
  renderWithProviders(<InviteLinksDialog admin={admin} onClose={onClose} />, { client, path: false });
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('InviteLinksDialog', () => {
  it('creates a link, copies it, and shows it in full; a second press copies the same link', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText }, share: undefined });
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      'GET /auth/invite-links': { body: { links: [] } },
      'POST /auth/invite-links': { body: { inviteLinkId: 'L1', inviteUrl: URL_1, expiresAt: future } },
    });
    renderDialog();
    fireEvent.click(await screen.findByRole('button', { name: 'Create and copy invite link' }));
    expect(await screen.findByText('Copied. Paste it into a chat or message.')).toBeTruthy();
    expect(writeText).toHaveBeenCalledWith(URL_1);
    expect(screen.getByText(URL_1)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Copy invite link' }));
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledTimes(2));
    expect(server.requests.filter((r) => r.method === 'POST' && r.path === '/auth/invite-links')).toHaveLength(1);
  });

  it('without clipboard access says to copy the shown URL by hand', async () => {
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) } });
    stubServer({
      'GET /auth/config': { body: CONFIG },
      'GET /auth/invite-links': { body: { links: [] } },
      'POST /auth/invite-links': { body: { inviteLinkId: 'L1', inviteUrl: URL_1, expiresAt: future } },
    });
    renderDialog();
    fireEvent.click(await screen.findByRole('button', { name: 'Create and copy invite link' }));
    expect(await screen.findByText('Link created. Select the URL below and copy it manually.')).toBeTruthy();
    expect(screen.getByText(URL_1)).toBeTruthy();
  });

  it('lists created links as revoked, expired or revocable, and revokes one', async () => {
    let links = [
      { id: 'L1', expiresAt: future, revokedAt: null as string | null },
      { id: 'L2', expiresAt: future, revokedAt: past },
      { id: 'L3', expiresAt: past, revokedAt: null },
    ];
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      'GET /auth/invite-links': () => ({ body: { links } }),
      'DELETE /auth/invite-links/L1': () => {
        links = links.map((l) => (l.id === 'L1' ? { ...l, revokedAt: new Date().toISOString() } : l));
        return { status: 204 };
      },
    });
    renderDialog();
    expect(await screen.findByText('Manage created links (3)')).toBeTruthy();
    const list = screen.getByRole('list');
    expect(within(list).getAllByText('Revoked')).toHaveLength(1);
    expect(within(list).getAllByText('Expired')).toHaveLength(1);
    fireEvent.click(within(list).getByRole('button', { name: 'Revoke' }));
    await vi.waitFor(() => expect(within(list).getAllByText('Revoked')).toHaveLength(2));
    expect(server.requests.some((r) => r.method === 'DELETE' && r.path === '/auth/invite-links/L1')).toBe(true);
  });

  it('sends an e-mail invitation, empties the field and shows the link when the mail could not go', async () => {
    const server = stubServer({
      'GET /auth/config': { body: { ...CONFIG, inviteLinks: false } },
      'POST /auth/invite': { body: { inviteUrl: URL_1, emailSent: false } },
    });
    renderDialog();
    expect(await screen.findByText('Share links are unavailable for this team. Invite by email instead.')).toBeTruthy();
    const send = screen.getByRole('button', { name: 'Send email invite' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    const field = screen.getByLabelText('Email') as HTMLInputElement;
    fireEvent.change(field, { target: { value: ' lin@example.invalid ' } });
    fireEvent.click(send);
    expect(await screen.findByText('Invitation created, but email was not sent. Copy the link below and send it yourself.')).toBeTruthy();
    expect(field.value).toBe('');
    expect(screen.getByText(URL_1)).toBeTruthy();
    expect(server.requests.find((r) => r.path === '/auth/invite')?.body).toEqual({ email: 'lin@example.invalid' });
  });

  it('shows a failed request at the top and keeps the typed address', async () => {
    stubServer({
      'GET /auth/config': { body: { ...CONFIG, inviteLinks: false } },
      'POST /auth/invite': { status: 403, body: { error: 'admin_only' } },
    });
    renderDialog(false);
    const field = (await screen.findByLabelText('Email')) as HTMLInputElement;
    expect(screen.queryByText(/Share links are unavailable/)).toBeNull();
    fireEvent.change(field, { target: { value: 'lin@example.test' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send email invite' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Only workspace admins can do that.');
    expect(field.value).toBe('lin@example.test');
  });

  it('closes with "Close"', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG }, 'GET /auth/invite-links': { body: { links: [] } } });
    const onClose = vi.fn();
    renderDialog(true, onClose);
    fireEvent.click(await screen.findByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });
});
