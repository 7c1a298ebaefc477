import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Conversation, MeAnswer } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { clearMarkedUnreadForTesting, markUnread } from '../conversations';
import { cachedMemberDirectory } from '../../shared/member-directory/member-directory';
import { conv } from '../../../tests/fakes/conversation-data';
import { txTable } from '../../shared/i18n/dictionaries';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { meQueryOptions } from '../../shared/session/session-queries';
import { adminAccessQueryOptions } from '../../shared/session/admin-access';
import { MainLayout } from './main-layout';
import { paneStore } from '../../shared/panes/pane-store';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

let location = '';
function Where() {
  const l = useLocation();
  location = l.pathname;
  return null;
}

const me = {
  ...ME,
  workspaces: [
    { id: 'W1', name: 'Harbor', handle: 'harbor', role: 'admin' },
    { id: 'W2', name: 'side', handle: 'side', role: 'member' },
  ],
};
const human = (memberId: string, name: string) => ({
  memberId, id: 'u' + memberId, kind: 'user', name, handle: name.toLowerCase(), email: '', role: 'member', title: null,
  avatarColor: 'slate', avatarUrl: null, statusEmoji: null, statusText: null, statusExpiresAt: null,
});

function show(conversations: Conversation[], path = '/c/c1', extra: Record<string, unknown> = {}, who: object = me) {
  const server = stubServer({
    'GET /conversations': { body: { conversations } },
    'GET /members': { body: { humans: [human('M1', 'Ada'), human('M2', 'Bruno'), human('M3', 'Chiara')], agents: [] } },
    'GET /admin/access': { body: { allowed: true } },
    ...(extra as Record<string, { body: unknown }>),
  });
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, who as MeAnswer);
  renderWithProviders(
    <>
      <Where />
      <Routes>
        <Route element={<MainLayout />}>
          <Route path="*" element={<p>screen</p>} />
        </Route>
      </Routes>
    </>,
    { client: qc, path },
  );
  return { server, qc };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  clearMarkedUnreadForTesting();
  paneStore.getState().reset();
});

describe('MainLayout', () => {
  it('collapses and resizes the sidebar from the keyboard and stores it', async () => {
    show([]);
    const toggle = screen.getByRole('button', { name: 'Collapse sidebar' });
    expect(toggle.getAttribute('aria-controls')).toBe('workspace-sidebar');
    const handle = screen.getByRole('separator', { name: 'Resize sidebar' });
    expect(handle.getAttribute('aria-valuenow')).toBe('260');
    fireEvent.keyDown(handle, { key: 'ArrowRight', shiftKey: true });
    expect(handle.getAttribute('aria-valuenow')).toBe('292');
    fireEvent.keyDown(handle, { key: 'Home' });
    expect(handle.getAttribute('aria-valuenow')).toBe('0');
    expect(screen.getByRole('button', { name: 'Expand sidebar' }).getAttribute('aria-expanded')).toBe('false');
    await waitFor(() => expect(JSON.parse(localStorage.getItem('tw:sidebar')!)).toEqual({ width: 292, collapsed: true }));
    fireEvent.keyDown(handle, { key: 'Enter' });
    expect(handle.getAttribute('aria-valuenow')).toBe('292');
    fireEvent.doubleClick(handle);
    expect(handle.getAttribute('aria-valuenow')).toBe('260');
  });

  it('feeds the member directory, lists workspaces on the rail and offers the admin entry', async () => {
    const { qc } = show([]);
    await waitFor(() => expect(cachedMemberDirectory(qc).size).toBe(3));
    const rail = screen.getByRole('navigation', { name: 'Workspaces' });
    expect(within(rail).getByTitle('Harbor (@harbor)').textContent).toBe('H');
    expect(within(rail).getByTitle('side (@side)').textContent).toBe('S');
    fireEvent.click(screen.getByRole('button', { name: 'Account · @ada' }));
    await screen.findByRole('menuitem', { name: 'Sign out (@ada)' });
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Members', 'Settings', 'Billing', 'Admin', 'Sign out (@ada)']);
  });

  it.each([
    ['a 404 reads as no operator', { status: 404, body: { error: 'not_found' } }, { allowed: false }],
    ['another failure stays a failure', { status: 500, body: { error: 'boom' } }, undefined],
  ])('operator access: %s, and the menu has no admin entry', async (_name, answer, cached) => {
    const { qc } = show([], '/c/c1', { 'GET /admin/access': answer });
    fireEvent.click(screen.getByRole('button', { name: 'Account · @ada' }));
    await screen.findByRole('menuitem', { name: 'Sign out (@ada)' });
    await waitFor(() => expect(qc.getQueryState(adminAccessQueryOptions(me.user.id, true).queryKey)?.status).not.toBe('pending'));
    expect(qc.getQueryData(adminAccessQueryOptions(me.user.id, true).queryKey)).toEqual(cached);
    expect(screen.queryByRole('menuitem', { name: 'Admin' })).toBeNull();
  });

  it('settles on the board while the tasks are still loading or failed, without rendering again and again', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { server } = show([], '/board', { 'GET /tasks': { status: 500, body: { error: 'nope' } } });
    await waitFor(() => expect(server.requests.some((r) => r.path.startsWith('/tasks'))).toBe(true));
    expect(errors.mock.calls.filter((c) => String(c[0]).includes('Maximum update depth'))).toEqual([]);
  });

  it('a failed workspace switch leaves the path unchanged', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { server } = show([], '/board', { 'POST /workspaces/W2/switch': { status: 500, body: { error: 'nope' } } });
    fireEvent.click(screen.getByTitle('side (@side)'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('switch failed', expect.anything()));
    expect(location).toBe('/board');
    expect(server.requests.some((r) => r.path === '/workspaces/W2/switch')).toBe(true);
  });

  it('creates a workspace from the rail; a failure shows its sentence and keeps the dialog', async () => {
    let fail = true;
    const { server } = show([], '/board', {
      'POST /workspaces': () => (fail ? { status: 500, body: { error: 'boom' } } : { body: { id: 'W3' } }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Create a new workspace' }));
    const dialog = await screen.findByRole('dialog');
    const create = within(dialog).getByRole('button', { name: 'Create workspace' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.change(within(dialog).getByPlaceholderText('Side Project'), { target: { value: 'Night Shift' } });
    fireEvent.click(create);
    expect((await within(dialog).findByRole('alert')).textContent).toBe('Something went wrong. Try again.');
    fail = false;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create workspace' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull(), { timeout: 15_000 });
    expect(server.requests.filter((r) => r.path === '/workspaces').map((r) => r.body)).toEqual([{ name: 'Night Shift' }, { name: 'Night Shift' }]);
  });

  it('shows the live banner instead of the account controls for spectators', async () => {
    show([conv('c1', { lastMessageAt: new Date(Date.now() - 50 * 3_600_000).toISOString() })], '/c/c1', {}, { ...me, spectator: true });
    expect(await screen.findByText("You're watching a real Tidewren workspace. Last activity 2d ago.")).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Account/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Create a new workspace' })).toBeNull();
  });

  it('looks the banner up in the chosen language with its placeholder, filling the age after', async () => {
    setLanguagePreference('de');
    txTable.de.set("You're watching a real Tidewren workspace. Last activity {age} ago.", 'Echter Arbeitsbereich, zuletzt aktiv vor {age}.');
    txTable.de.set('LIVE', 'LIVE-DE');
    try {
      show([conv('c1', { lastMessageAt: new Date(Date.now() - 30 * 3_600_000).toISOString() })], '/c/c1', {}, { ...me, spectator: true });
      expect(await screen.findByText('Echter Arbeitsbereich, zuletzt aktiv vor 30h.')).toBeTruthy();
      expect(screen.getByText('LIVE-DE')).toBeTruthy();
    } finally {
      txTable.de.clear();
      resetLanguageStateForTesting();
    }
  });
});

describe('Sidebar', () => {
  it('lists channels with their badges, the open one without, until marked unread', async () => {
    show([
      conv('c1', { name: 'general', unreadCount: 4 }),
      conv('c2', { name: 'launch', unreadCount: 3, unreadMentions: 1 }),
      conv('c3', { name: 'random', unreadCount: 2 }),
      conv('c4', { name: 'old', archived: true, unreadCount: 9 }),
    ]);
    const channels = screen.getByRole('region', { name: 'Channels' });
    await within(channels).findByRole('link', { name: /launch/ });
    const texts = within(channels).getAllByRole('link').map((a) => a.textContent);
    expect(texts).toEqual(['# general', '# launch1', '# random2']);
    markUnread('c1');
    await waitFor(() => expect(within(channels).getByRole('link', { name: /general/ }).textContent).toBe('# general4'));
  });

  it('lists direct conversations after the user\'s own entry, or the empty line', async () => {
    show([conv('d1', { kind: 'dm', memberIds: ['M1', 'M3'], lastMessageAt: '2026-01-01T00:00:00Z', unreadCount: 2 })]);
    const dms = screen.getByRole('region', { name: 'Direct messages' });
    await within(dms).findByRole('link', { name: /Chiara/ });
    expect(within(dms).getAllByRole('link').map((a) => [a.getAttribute('href'), a.textContent])).toEqual([
      ['/d/M1', 'Adayou'],
      ['/d/M3', 'Chiara2'],
      ['/d/M2', 'Bruno'],
    ]);
  });

  it('draws a large team\'s direct-message rows a window\'s worth at once and every member\'s in the frames after', async () => {
    const team = Array.from({ length: 300 }, (_, i) => human(`P${i}`, `Person ${String(i + 1).padStart(3, '0')}`));
    show([], '/c/c1', { 'GET /members': { body: { humans: [human('M1', 'Ada'), ...team], agents: [] } } });
    const dms = screen.getByRole('region', { name: 'Direct messages' });
    await within(dms).findByRole('link', { name: 'Person 001' });
    // The user's own entry and the first step, not a row per member in one go.
    expect(within(dms).getAllByRole('link').length).toBeLessThan(100);
    await waitFor(() => expect(within(dms).getAllByRole('link')).toHaveLength(301));
    expect(within(dms).getAllByRole('link').at(-1)!.textContent).toBe('Person 300');
  });

  it('shows a status emoji beside a name only while the status is active', async () => {
    const soon = new Date(Date.now() + 3_600_000).toISOString();
    const past = new Date(Date.now() - 60_000).toISOString();
    const who = { ...me, user: { ...me.user, statusEmoji: '🌴', statusText: 'Off', statusExpiresAt: past } };
    show([], '/c/c1', {
      'GET /members': { body: { humans: [human('M1', 'Ada'), { ...human('M2', 'Bruno'), statusEmoji: '🎧', statusText: 'Focus', statusExpiresAt: soon }, { ...human('M3', 'Chiara'), statusEmoji: '🤒', statusText: 'Sick', statusExpiresAt: past }], agents: [] } },
    }, who);
    const dms = screen.getByRole('region', { name: 'Direct messages' });
    await within(dms).findByRole('link', { name: /Chiara/ });
    expect(within(dms).getAllByRole('link').map((a) => a.textContent)).toEqual(['Adayou', 'Bruno🎧', 'Chiara']);
  });

  it('creates a channel from the typed name and opens it', async () => {
    const { server } = show([], '/board', { 'POST /conversations': { body: { id: 'new9' } } });
    fireEvent.click(screen.getByRole('button', { name: 'Create channel' }));
    const input = screen.getByPlaceholderText('channel-name');
    fireEvent.change(input, { target: { value: ' Launch Plan!' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    // The new channel's route renders a whole screen; on a loaded machine that can take a while.
    await waitFor(() => expect(location).toBe('/c/new9'), { timeout: 15_000 });
    expect(server.requests.find((r) => r.method === 'POST')?.body).toEqual({ kind: 'channel', name: '-launch-plan-' });
    expect(screen.queryByPlaceholderText('channel-name')).toBeNull();
  });

  it('the navigation starts collapsed and shows more on request; admins get the invite entry', async () => {
    show([]);
    const nav = screen.getByRole('navigation', { name: 'Navigation' });
    expect(within(nav).getByRole('link', { name: 'Invite by link' }).getAttribute('href')).toBe('/members?invite=1');
    expect(within(nav).queryByRole('link', { name: 'Analytics' })).toBeNull();
    fireEvent.click(within(nav).getByRole('button', { name: 'Show more' }));
    expect(within(nav).getByRole('link', { name: 'Analytics' })).toBeTruthy();
    expect(within(nav).getByRole('button', { name: 'Show less' }).getAttribute('aria-expanded')).toBe('true');
  });
});
