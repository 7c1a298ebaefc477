import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { InvitationAnswer } from '../../../../protocol/src/account';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { paneStore } from '../../shared/panes/pane-store';
import { CopyField, COPIED_MS } from './copy-field';
import { InvitePage } from './invite-page';
import type { MobilePlatform } from './invite-rules';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const TOKEN = 'abcdefghijklmnop1234';
const TEAM = { id: 'W2', name: 'Lighthouse', handle: 'lighthouse' };
const CONFIG = { mode: 'local', localAccount: true, vellicorLogin: false, googleLogin: false, appleWebLogin: false, inviteLinks: true, memberPolicy: 'open' };

function invitation(over: Partial<InvitationAnswer> = {}): InvitationAnswer {
  return { kind: 'link', workspace: TEAM, emailHint: null, viewer: null, ...over };
}

const viewer = (over: Partial<NonNullable<InvitationAnswer['viewer']>> = {}) => ({ email: 'ada@example.com', alreadyMember: false, emailMatches: false, ...over });

function renderPage({ me = null as unknown, platform = null as MobilePlatform | null } = {}) {
  const client = testQueryClient();
  if (me !== undefined) client.setQueryData(['me'], me);
  renderWithProviders(
    <Routes>
      <Route path="/invite/:token" element={<InvitePage platform={platform} />} />
      <Route path="/" element={<h1>Home</h1>} />
      <Route path="/login" element={<h1>Sign-in page</h1>} />
    </Routes>,
    { client, path: '/invite/' + TOKEN },
  );
  return client;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('InvitePage', () => {
  it('reads the invitation and shows the team; a failure says so with a way to try again', async () => {
    let fail = true;
    stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: () => (fail ? { status: 410, body: { error: 'invite_expired' } } : { body: invitation() }),
    });
    renderPage();
    expect(await screen.findByRole('heading', { name: 'Could not open this invitation' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('That invite has expired. Ask a workspace admin for a new one.');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Join Lighthouse' })).toBeTruthy();
    const box = screen.getByRole('region', { name: 'Team you are joining' });
    expect(box.textContent).toContain('@lighthouse');
    expect(box.textContent).toContain('Team share link · member access');
  });

  it('a member sees only "Open team chat" and the account switch; opening switches, closes the panes and goes home', async () => {
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: { body: invitation({ viewer: viewer({ alreadyMember: true }) }) },
      'POST /workspaces/W2/switch': { status: 204 },
      'GET /me': { body: ME },
    });
    paneStore.getState().openDetails('M7');
    renderPage({ me: ME });
    await screen.findByText('You are already a member of this team.');
    expect(screen.queryByRole('button', { name: /^Join/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Sign in with a different account' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open team chat' }));
    await screen.findByRole('heading', { name: 'Home' });
    expect(server.requests.some((r) => r.method === 'POST' && r.path === '/workspaces/W2/switch')).toBe(true);
    expect(paneStore.getState().detailsMemberId).toBeNull();
  });

  it('an unverified account with local accounts must verify before it can join a shared link', async () => {
    let verified = false;
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: { body: invitation({ viewer: viewer() }) },
      'GET /me': () => ({ body: { ...ME, user: { ...ME.user, emailVerified: verified } } }),
      'POST /auth/resend-verification': { status: 204 },
      'POST /auth/accept-invite-as-self': { status: 204 },
    });
    renderPage({ me: { ...ME, user: { ...ME.user, emailVerified: false } } });
    await screen.findByRole('button', { name: 'I verified my email' });
    expect(screen.queryByRole('button', { name: 'Join Lighthouse' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Resend verification email' }));
    expect((await screen.findByRole('status')).textContent).toBe('Verification email sent. Check your inbox.');
    verified = true;
    fireEvent.click(screen.getByRole('button', { name: 'I verified my email' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Join Lighthouse' }));
    await screen.findByRole('heading', { name: 'Home' });
    expect(server.requests.find((r) => r.path === '/auth/accept-invite-as-self')?.body).toEqual({ token: TOKEN });
  });

  it('an e-mail invitation for another address cannot be joined and names the address to use', async () => {
    stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: { body: invitation({ kind: 'email', emailHint: 'l***@example.com', viewer: viewer() }) },
    });
    renderPage({ me: ME });
    expect(await screen.findByText('This invitation is for l***@example.com. Sign in with that email address.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Join Lighthouse' })).toBeNull();
  });

  it('"Sign in with a different account" removes the drafts, ends the session and reads the invitation again', async () => {
    localStorage.setItem('tw:draft:C1', 'half a sentence');
    let signedIn = true;
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: () => ({ body: invitation({ viewer: signedIn ? viewer({ alreadyMember: true }) : null }) }),
      'POST /auth/logout': () => {
        signedIn = false;
        return { status: 204 };
      },
      'GET /me': () => (signedIn ? { body: ME } : { status: 401, body: { error: 'unauthenticated' } }),
    });
    renderPage({ me: ME });
    fireEvent.click(await screen.findByRole('button', { name: 'Sign in with a different account' }));
    expect(await screen.findByRole('button', { name: 'Create your account' })).toBeTruthy();
    expect(localStorage.getItem('tw:draft:C1')).toBeNull();
    expect(server.requests.filter((r) => r.path === `/invite/${TOKEN}`).length).toBeGreaterThanOrEqual(2);
  });

  it('a signed-out visitor with local accounts registers, then the signed-in flow takes over', async () => {
    let registered = false;
    const server = stubServer({
      'GET /auth/config': { body: CONFIG },
      [`GET /invite/${TOKEN}`]: () => ({ body: invitation({ viewer: registered ? viewer({ email: 'lin@example.test' }) : null }) }),
      'POST /auth/register': () => {
        registered = true;
        return { body: { workspaceId: null, user: ME.user, emailVerificationRequired: true } };
      },
      'GET /me': () => ({ body: { ...ME, user: { ...ME.user, emailVerified: false } } }),
    });
    renderPage();
    await screen.findByText(/Create a Tidewren account, then return to this invitation/);
    const submit = screen.getByRole('button', { name: 'Create your account' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: ' lin@example.test ' } });
    fireEvent.change(screen.getByLabelText('Full name'), { target: { value: 'Lin Keeper' } });
    fireEvent.change(screen.getByLabelText('Handle'), { target: { value: 'LinK' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'seven77' } });
    expect((screen.getByLabelText('Handle') as HTMLInputElement).value).toBe('link');
    expect(submit.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'lighthouse-8' } });
    fireEvent.click(submit);
    await screen.findByRole('button', { name: 'I verified my email' });
    expect(server.requests.find((r) => r.path === '/auth/register')?.body).toMatchObject({
      email: 'lin@example.test',
      name: 'Lin Keeper',
      handle: 'link',
      password: 'lighthouse-8',
    });
    // Signed in now: the sign-up form and its sign-in link are gone.
    expect(screen.queryByRole('link', { name: 'Sign in' })).toBeNull();
  });

  it('without local accounts an e-mail invitation is accepted with a new account, which stays signed in', async () => {
    const server = stubServer({
      'GET /auth/config': { body: { ...CONFIG, localAccount: false } },
      [`GET /invite/${TOKEN}`]: { body: invitation({ kind: 'email', emailHint: 'lin@example.test' }) },
      'POST /auth/accept-invite': { body: { workspaceId: 'W2', user: ME.user, emailVerificationRequired: false } },
      'GET /me': { body: ME },
    });
    renderPage();
    const link = await screen.findByRole('link', { name: 'Sign in' });
    expect(link.getAttribute('href')).toBe('/login?next=' + encodeURIComponent('/invite/' + TOKEN));
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'lin@example.test' } });
    fireEvent.change(screen.getByLabelText('Full name'), { target: { value: 'Lin' } });
    fireEvent.change(screen.getByLabelText('Handle'), { target: { value: 'lin' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'lighthouse-8' } });
    fireEvent.click(screen.getByRole('button', { name: 'Join Lighthouse' }));
    await screen.findByRole('heading', { name: 'Home' });
    expect(server.requests.find((r) => r.path === '/auth/accept-invite')?.body).toMatchObject({ token: TOKEN, email: 'lin@example.test', session: 'cookie' });
  });

  it.each([
    ['a server that signs in through the bot platform', { localAccount: false, mode: 'vellicor', vellicorLogin: false }, 'Sign-in is unavailable here. Ask the team admin for an email invitation or help.'],
    ['a link without local accounts or the platform login', { localAccount: false, vellicorLogin: false }, 'Sign-in is unavailable here. Ask the team admin for an email invitation or help.'],
  ])('%s without its login says sign-in is unavailable', async (_name, config, text) => {
    stubServer({ 'GET /auth/config': { body: { ...CONFIG, ...config } }, [`GET /invite/${TOKEN}`]: { body: invitation() } });
    renderPage();
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Email' })).toBeNull();
  });

  it('offers the app on a phone, and nothing of it on a desktop', async () => {
    stubServer({ 'GET /auth/config': { body: CONFIG }, [`GET /invite/${TOKEN}`]: { body: invitation() } });
    renderPage({ platform: 'ios' });
    const open = await screen.findByRole('link', { name: 'Open in the Tidewren app' });
    expect(open.getAttribute('href')).toBe('tidewren://invite/' + TOKEN);
    expect(screen.getByText(/awaiting store approval/)).toBeTruthy();
    cleanup();
    renderPage({ platform: null });
    await screen.findByRole('heading', { name: 'Join Lighthouse' });
    expect(screen.queryByRole('link', { name: 'Open in the Tidewren app' })).toBeNull();
  });
});

describe('CopyField', () => {
  it('reads "Copied" for 1400 ms after a copy, and "Copy failed" when the clipboard refuses', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    render(<CopyField label="Share invite URL" text="https://x.test/invite/abc" />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy' })));
    expect(writeText).toHaveBeenCalledWith('https://x.test/invite/abc');
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(COPIED_MS - 1));
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('button', { name: 'Copy' })).toBeTruthy();
    writeText.mockRejectedValueOnce(new Error('denied'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy' })));
    expect(screen.getByRole('button', { name: 'Copy failed' })).toBeTruthy();
    expect(screen.getByText('https://x.test/invite/abc')).toBeTruthy();
  });
});
