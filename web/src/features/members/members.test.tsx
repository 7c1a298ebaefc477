import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { meQueryOptions } from '../../shared/session/session-queries';
import type { AgentMember, BlockList, HumanMember, MeAnswer, Report } from '../../../../protocol/src/api';
import type { LinkedBot } from '../../../../protocol/src/agents';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { cacheMembers } from '../../../tests/fakes/members';
import { paneStore } from '../../shared/panes/pane-store';
import { ApiError } from '../../shared/api/api-client';
import { createQueryClient } from '../../shared/api/query-client';
import { blocksQueryOptions } from './api/blocks-query';
import { isHiddenAsBlocked, useBlocksAvailable, withBlock } from './blocks';
import { MemberDetailsPanel } from './member-details-panel';
import { MembersPage } from './members-page';
import { membersAgentsLink, membersBackLink, moderationErrorText, resolutionLabel } from './moderation-texts';
import { ReportDialog } from './report-dialog';
import { ReportsPage } from './reports-page';
import { translateText } from '../../shared/i18n/translate';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { loadLocale } from '../../shared/i18n/load-locale';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const human = (memberId: string, name: string, extra: Partial<HumanMember> = {}): HumanMember => ({
  memberId,
  id: 'U' + memberId,
  kind: 'user',
  name,
  handle: name.toLowerCase(),
  email: `${name.toLowerCase()}@example.test`,
  role: 'member',
  title: null,
  avatarColor: '#888',
  avatarUrl: null,
  statusEmoji: null,
  statusText: null,
  statusExpiresAt: null,
  ...extra,
});
const agent = (memberId: string, name: string, extra: Partial<AgentMember> = {}): AgentMember => ({
  memberId,
  agentId: 'A' + memberId,
  kind: 'agent',
  name,
  handle: name.toLowerCase(),
  title: 'Helper',
  brief: 'Works on task_abcdefghijklmnop.',
  status: 'idle',
  avatarColor: '#444',
  ...extra,
});
const BEA = human('M2', 'Bea');
const ROVER = agent('M3', 'Rover');

function Where() {
  const loc = useLocation();
  return <span aria-label="location">{loc.pathname + loc.search}</span>;
}

function mount(node: ReactNode, { me = ME as unknown, path = '/', route = '*', members = [] as unknown[] } = {}) {
  const qc = testQueryClient();
  if (members.length > 0) cacheMembers(qc, members);
  qc.setQueryData(meQueryOptions().queryKey, me as MeAnswer);
  renderWithProviders(
    <>
      <Routes>
        <Route path={route} element={node} />
      </Routes>
      <Where />
    </>,
    { client: qc, path },
  );
  return qc;
}

beforeEach(() => paneStore.getState().reset());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('moderation helpers', () => {
  it.each([
    ['cannot_report_self', "You can't report yourself."],
    ['http_429', 'Too many attempts. Try again in a little while.'],
    ['already_resolved', 'Someone already handled this report.'],
    ['toString', 'Something went wrong. Try again.'],
    [null, 'Something went wrong. Try again.'],
  ])('%s reads %s', (code, text) => {
    expect(moderationErrorText(code)).toBe(text);
  });

  it('links back to the members page only from the members page', () => {
    expect(membersAgentsLink('')).toBe('/members?tab=agents');
    expect(membersAgentsLink('a b&c')).toBe('/members?tab=agents&q=a+b%26c');
    expect(membersBackLink({ from: '/members?tab=agents&q=x' })).toBe('/members?tab=agents&q=x');
    expect(membersBackLink({ from: '/members' })).toBe('/members');
    expect(membersBackLink({ from: '/membersx' })).toBe('/members?tab=agents');
    expect(membersBackLink(null)).toBe('/members?tab=agents');
    expect(resolutionLabel('remove_message')).toBe('Message removed');
    expect(resolutionLabel(null)).toBe('state\u0004Open');
    expect(translateText('en', resolutionLabel(null))).toBe('Open');
  });

  it('blocks once, unblocks, and hides only blocked others not revealed', () => {
    const list: BlockList = { blocks: [{ memberId: 'M2', createdAt: 'a' }] };
    expect(withBlock(list, 'M2', true, 'b')).toBe(list);
    expect(withBlock(list, 'M5', true, 'b').blocks.map((b) => b.memberId)).toEqual(['M5', 'M2']);
    expect(withBlock(list, 'M2', false, 'b').blocks).toEqual([]);
    const blocked = new Set(['M2', 'M1']);
    expect(isHiddenAsBlocked('M2', blocked, 'M1', false)).toBe(true);
    expect(isHiddenAsBlocked('M2', blocked, 'M1', true)).toBe(false);
    expect(isHiddenAsBlocked('M1', blocked, 'M1', false)).toBe(false);
    expect(isHiddenAsBlocked('M9', blocked, 'M1', false)).toBe(false);
  });
});

describe('ReportDialog', () => {
  it('sends a note of 500 code points (spaces trimmed) but not 501, then thanks', async () => {
    const server = stubServer({ 'POST /messages/msg1/report': { body: { ok: true } } });
    const onClose = vi.fn();
    mount(<ReportDialog target={{ kind: 'message', id: 'msg1', label: 'message' }} onClose={onClose} />);
    const send = await screen.findByRole('button', { name: 'Send report' });
    expect((send as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('radio', { name: 'Harassment or bullying' }));
    const note = screen.getByRole('textbox');
    fireEvent.change(note, { target: { value: '  ' + '😀'.repeat(501) } });
    expect(screen.getByText('501/500').className).toContain('over');
    expect((send as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(note, { target: { value: '  ' + '😀'.repeat(500) + '  ' } });
    expect((send as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(send);
    expect(await screen.findByText('Report sent')).toBeTruthy();
    expect(server.requests[0]!.body).toEqual({ reason: 'harassment', note: '😀'.repeat(500) });
    const close = screen.getByRole('button', { name: 'Close' });
    // The focus moves in an effect after the thanks are drawn, which a loaded machine may run a little later.
    await waitFor(() => expect(document.activeElement).toBe(close));
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalled();
  });

  // The title names the message by its author inside each language's own sentence, no English fragment in it.
  it.each([
    ['en', "Report Bruno Silva's message"],
    ['de', 'Nachricht von Bruno Silva melden'],
    ['fr', 'Signaler le message de Bruno Silva'],
    ['ja', 'Bruno Silva さんのメッセージを報告'],
  ] as const)('titles a message report in %s', async (lang, title) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      mount(<ReportDialog target={{ kind: 'message', id: 'm1', label: 'Bruno Silva' }} onClose={() => {}} />);
      expect(await screen.findByRole('dialog', { name: title })).toBeTruthy();
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });

  it('shows the moderation error and stays open', async () => {
    stubServer({ 'POST /members/M1/report': { status: 400, body: { error: 'cannot_report_self' } } });
    mount(<ReportDialog target={{ kind: 'member', id: 'M1', label: 'Ada' }} onClose={() => {}} />);
    expect(await screen.findByRole('heading', { name: 'Report Ada' })).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'Spam or a scam' }));
    fireEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect((await screen.findByRole('alert')).textContent).toBe("You can't report yourself.");
    expect(screen.getByRole('button', { name: 'Send report' })).toBeTruthy();
  });
});

function Available() {
  return <span>{useBlocksAvailable() ? 'available' : 'unavailable'}</span>;
}

describe('blocks', () => {
  it.each([
    [0, new ApiError('http_500', 500, {}), true],
    [1, new ApiError('http_500', 500, {}), true],
    [2, new ApiError('http_500', 500, {}), false],
    [0, new ApiError('not_found', 404, {}), false],
    [0, new TypeError('network'), true],
  ])('after %s failures, %s is retried: %s', (failures, error, again) => {
    const retry = blocksQueryOptions('W1', true).retry as (failures: number, error: unknown) => boolean;
    expect(retry(failures, error)).toBe(again);
  });

  it('a 404 from the blocks list removes block and report controls without retrying', async () => {
    const server = stubServer({ 'GET /blocks': { status: 404, body: { error: 'not_found' } }, 'GET /org': { body: { nodes: [] } } });
    paneStore.getState().openDetails('M2');
    const qc = createQueryClient(); // the page's own retries: the blocks query must still not retry a 404
    cacheMembers(qc, [BEA]);
    qc.setQueryData(meQueryOptions().queryKey, ME as MeAnswer);
    renderWithProviders(
      <>
        <MemberDetailsPanel />
        <Available />
      </>,
      { client: qc },
    );
    expect(await screen.findByText('unavailable')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Block' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Report' })).toBeNull();
    // The query has settled on its error: a retry would have kept it pending and asked again first.
    await waitFor(() => expect(qc.getQueryState(blocksQueryOptions(ME.workspaceId, true).queryKey)?.status).toBe('error'));
    expect(server.requests.filter((r) => r.path === '/blocks')).toHaveLength(1);
  });

  it('blocking shows at once; a failed block restores the list', async () => {
    let fail = true;
    let listed: BlockList = { blocks: [] };
    stubServer({
      'GET /blocks': () => ({ body: listed }),
      'GET /org': { body: { nodes: [{ memberId: 'M2', name: 'Bea', reportsTo: 'M1' }, { memberId: 'M1', name: 'Ada', reportsTo: null }] } },
      'POST /blocks': () => {
        if (fail) return { status: 500, body: {} };
        listed = { blocks: [{ memberId: 'M2', createdAt: 'x' }] };
        return { body: { ok: true } };
      },
    });
    paneStore.getState().openDetails('M2');
    const qc = mount(<MemberDetailsPanel />, { members: [BEA] });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    expect(within(panel).getByText('bea@example.test')).toBeTruthy();
    expect(await within(panel).findByText('Ada')).toBeTruthy();
    const block = await within(panel).findByRole('button', { name: 'Block' });
    fireEvent.click(block);
    await waitFor(() => expect(within(panel).getByRole('button', { name: 'Block' })).toBeTruthy());
    expect(qc.getQueryData<BlockList>(blocksQueryOptions('W1', true).queryKey)!.blocks).toEqual([]);
    fail = false;
    fireEvent.click(within(panel).getByRole('button', { name: 'Block' }));
    expect(await within(panel).findByRole('button', { name: 'Unblock' })).toBeTruthy();
    await waitFor(() => expect(qc.getQueryData<BlockList>(blocksQueryOptions('W1', true).queryKey)!.blocks[0]!.createdAt).toBe('x'));
    fireEvent.click(within(panel).getByRole('button', { name: 'Report' }));
    expect(await screen.findByRole('heading', { name: 'Report Bea' })).toBeTruthy();
  });
});

const roverBot = (extra: Partial<LinkedBot> = {}): LinkedBot => ({
  agentId: 'AM3',
  memberId: 'M3',
  name: 'Rover',
  handle: 'rover',
  listen: 'mention',
  budgetUsdMonth: 10,
  spentUsdMonth: 9,
  ownerIsMe: true,
  canDm: true,
  stale: false,
  runState: 'running',
  ...extra,
});
const asMember = { ...ME, workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'member' }] };
const CHART = {
  nodes: [
    { memberId: 'M1', name: 'Ada', handle: 'ada', reportsTo: null },
    { memberId: 'M2', name: 'Bea', handle: 'bea', reportsTo: 'M1' },
    { memberId: 'M4', name: 'Cy', handle: 'cy', reportsTo: 'M2' },
  ],
};

describe('member details panel: the own photo', () => {
  const ADA = human('M1', 'Ada', { id: 'U1' });

  it.each([
    ['without a photo', null, 'Add photo'],
    ['with a photo', '/api/avatars/a1.png', 'Change photo'],
  ])('on the own profile %s, the avatar is the photo button', async (_case, avatarUrl, label) => {
    stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } } });
    paneStore.getState().openDetails('M1');
    mount(<MemberDetailsPanel />, { members: [{ ...ADA, avatarUrl }, BEA], me: { ...ME, user: { ...ME.user, avatarUrl } } });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    expect(within(panel).getByRole('button', { name: label })).toBeTruthy();
    expect(within(panel).getByLabelText('Profile photo file').getAttribute('accept')).toBe('image/png,image/jpeg,image/webp,image/gif');
  });

  it("offers no photo button on someone else's profile", async () => {
    stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } } });
    paneStore.getState().openDetails('M2');
    mount(<MemberDetailsPanel />, { members: [ADA, BEA] });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    expect(within(panel).getByText('Bea')).toBeTruthy();
    expect(within(panel).queryByRole('button', { name: /photo/ })).toBeNull();
    expect(within(panel).queryByLabelText('Profile photo file')).toBeNull();
  });
});

describe('member details panel: manager and bot blocks', () => {
  it('an admin changes a member\'s manager through the picker, which hides the member and its reports', async () => {
    const server = stubServer({ 'GET /org': { body: CHART }, 'GET /blocks': { body: { blocks: [] } }, 'POST /org/assign': { body: {} } });
    paneStore.getState().openDetails('M2');
    mount(<MemberDetailsPanel />, { members: [BEA] });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    fireEvent.click(await within(panel).findByRole('button', { name: 'Change manager' }));
    const dialog = await screen.findByRole('dialog', { name: 'Manager for Bea' });
    expect(within(dialog).queryByRole('button', { name: /Cy/ })).toBeNull();
    expect(within(dialog).queryByRole('button', { name: /Bea/ })).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Top of tree (no manager)' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Manager for Bea' })).toBeNull());
    expect(server.requests.find((r) => r.path === '/org/assign')!.body).toEqual({ memberId: 'M2', reportsTo: null });
  });

  it.each([
    ['a member who is not an admin', asMember, CHART],
    ['an admin, for a member who is not in the chart', ME, { nodes: [] }],
  ])('offers no manager change to %s', async (_who, me, chart) => {
    stubServer({ 'GET /org': { body: chart }, 'GET /blocks': { body: { blocks: [] } } });
    paneStore.getState().openDetails('M2');
    mount(<MemberDetailsPanel />, { members: [BEA], me });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    await waitFor(() => expect(within(panel).getByText('Reports to')).toBeTruthy());
    expect(within(panel).queryByRole('button', { name: 'Change manager' })).toBeNull();
  });

  it('shows a linked bot\'s answer mode and spend; its owner changes the mode and the answer is kept', async () => {
    const server = stubServer({
      'GET /org': { body: { nodes: [] } },
      'GET /blocks': { body: { blocks: [] } },
      'GET /vellicor-bots': { body: { items: [roverBot()] } },
      'PATCH /vellicor-bots/AM3': { body: { agent: { listen: 'thread' } } },
    });
    paneStore.getState().openDetails('M3');
    const qc = mount(<MemberDetailsPanel />, { members: [ROVER] });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    expect(await within(panel).findByText('Bot spend')).toBeTruthy();
    expect(within(panel).getByText('Budget: $10 / month')).toBeTruthy();
    expect(within(panel).getByRole('link', { name: 'Bot settings' }).getAttribute('href')).toBe('/bots?bot=AM3');
    expect(within(panel).getByRole('link', { name: 'Bot workspaces' })).toBeTruthy();
    expect((within(panel).getByRole('button', { name: 'Message' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(within(panel).getByRole('radio', { name: /Also follows its threads/ }));
    await waitFor(() => expect(server.requests.some((r) => r.method === 'PATCH')).toBe(true));
    expect(server.requests.find((r) => r.method === 'PATCH')!.body).toEqual({ listen: 'thread' });
    await waitFor(() => expect(qc.getQueryData<{ items: LinkedBot[] }>(['linked-bots', 'U1', 'W1'])!.items[0]!.listen).toBe('thread'));
    fireEvent.click(within(panel).getByRole('link', { name: 'Bot settings' }));
    await waitFor(() => expect(screen.queryByRole('complementary', { name: 'Profile' })).toBeNull());
    expect(screen.getByLabelText('location').textContent).toBe('/bots?bot=AM3');
  });

  it.each([
    ['someone else\'s bot that keeps DMs to its owner', roverBot({ ownerIsMe: false, canDm: false }), false],
    ['someone else\'s bot open to the team', roverBot({ ownerIsMe: false, canDm: true }), true],
    ['the viewer\'s bot deleted on the bot platform', roverBot({ stale: true }), false],
  ])('for %s: a message is possible: %s; the mode is changed by its owner only', async (_what, bot, canMessage) => {
    stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } }, 'GET /vellicor-bots': { body: { items: [bot] } } });
    paneStore.getState().openDetails('M3');
    mount(<MemberDetailsPanel />, { members: [ROVER] });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    await within(panel).findByText('Bot spend');
    expect((within(panel).getByRole('button', { name: 'Message' }) as HTMLButtonElement).disabled).toBe(!canMessage);
    const modes = within(panel).getByRole('group', { name: 'How it answers' }) as HTMLFieldSetElement;
    expect(modes.disabled).toBe(!bot.ownerIsMe);
    expect(within(panel).queryByRole('link', { name: 'Bot workspaces' }) !== null).toBe(bot.ownerIsMe);
  });

  it('reads the linked bots only while an agent\'s profile is open, every 10 s then', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    try {
      const server = stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } }, 'GET /vellicor-bots': { body: { items: [roverBot()] } } });
      const reads = () => server.requests.filter((r) => r.path === '/vellicor-bots').length;
      mount(<MemberDetailsPanel />, { members: [ROVER, BEA] });
      await vi.advanceTimersByTimeAsync(60_000);
      expect(reads()).toBe(0);
      act(() => paneStore.getState().openDetails('M2'));
      await vi.advanceTimersByTimeAsync(30_000);
      expect(reads()).toBe(0);
      act(() => paneStore.getState().openDetails('M3'));
      await vi.advanceTimersByTimeAsync(100);
      expect(screen.getByText('Bot spend')).toBeTruthy();
      expect(reads()).toBe(1);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(reads()).toBe(2);
      act(() => paneStore.getState().closeDetails());
      await vi.advanceTimersByTimeAsync(60_000);
      expect(reads()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows no bot blocks to a spectator, nor for an agent that is not a linked bot', async () => {
    stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } }, 'GET /vellicor-bots': { body: { items: [roverBot()] } } });
    paneStore.getState().openDetails('M3');
    mount(<MemberDetailsPanel />, { members: [ROVER], me: { ...ME, spectator: true } });
    const panel = await screen.findByRole('complementary', { name: 'Profile' });
    await waitFor(() => expect(within(panel).getByText('Reports to')).toBeTruthy());
    expect(within(panel).queryByText('Bot spend')).toBeNull();
    cleanup();
    stubServer({ 'GET /org': { body: { nodes: [] } }, 'GET /blocks': { body: { blocks: [] } }, 'GET /vellicor-bots': { body: { items: [] } } });
    mount(<MemberDetailsPanel />, { members: [ROVER] });
    const again = await screen.findByRole('complementary', { name: 'Profile' });
    await waitFor(() => expect(within(again).getByText('Reports to')).toBeTruthy());
    expect(within(again).queryByText('Bot spend')).toBeNull();
    expect((within(again).getByRole('button', { name: 'Message' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

const report = (extra: Partial<Report>): Report => ({
  id: 'r1',
  reason: 'spam',
  createdAt: '2026-03-04T10:00:00Z',
  targetKind: 'message',
  reporter: { name: 'Ada' },
  targetName: 'Bea',
  snapshot: { name: 'Bea', conversationKind: 'channel', conversationName: 'docks', text: 'buy now' },
  note: 'again',
  status: 'open',
  resolution: null,
  resolvedAt: null,
  ...extra,
});

describe('ReportsPage', () => {
  it('lists open reports, resolves them and refetches', async () => {
    let open = [
      report({}),
      report({ id: 'r2', targetKind: 'member', reason: 'other', targetName: '', reporter: { name: '' }, note: '', snapshot: { name: 'Cy', statusEmoji: null, statusText: null, avatarUrl: null } }),
    ];
    const server = stubServer({
      'GET /reports': (init) => ({ body: { reports: open, init: String(init?.method) } }),
      'POST /reports/r1/resolve': () => {
        open = open.slice(1);
        return { body: { ok: true } };
      },
    });
    mount(<ReportsPage />);
    const items = await screen.findAllByRole('listitem');
    expect(items[0]!.textContent).toContain('Ada reported a message by Bea in #docks');
    expect(items[0]!.textContent).toContain('buy now');
    expect(items[0]!.textContent).toContain('“again”');
    expect(items[1]!.textContent).toContain('Someone reported the profile of Cy');
    expect(items[1]!.textContent).toContain('No status set');
    expect(within(items[1]!).queryByRole('button', { name: 'Remove message' })).toBeNull();
    fireEvent.click(within(items[0]!).getByRole('button', { name: 'Remove message' }));
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(1));
    expect(server.requests.find((r) => r.method === 'POST')!.body).toEqual({ action: 'remove_message' });
  });

  it('shows only the admins line on 403, and the handled tab its empty line', async () => {
    stubServer({ 'GET /reports': { status: 403, body: { error: 'admin_only' } } });
    mount(<ReportsPage />);
    expect(await screen.findByText('Only team admins can review reports.')).toBeTruthy();
    expect(screen.queryByRole('tab')).toBeNull();
    cleanup();
    stubServer({ 'GET /reports': { body: { reports: [] } } });
    mount(<ReportsPage />);
    expect(await screen.findByText('Nothing to review.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Handled' }));
    expect(await screen.findByText('Nothing handled yet.')).toBeTruthy();
  });
});

describe('MembersPage', () => {
  beforeEach(() => {
    stubServer({ 'GET /members': { body: { humans: [human('M1', 'Ada'), BEA], agents: [ROVER] } } });
  });

  it('lists people and agents with filters and opens profiles and agent pages', async () => {
    mount(<MembersPage />, { path: '/members?q=BE' });
    expect(await screen.findByText('2 people · 1 agent')).toBeTruthy();
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.getByRole('link', { name: 'Message' }).getAttribute('href')).toBe('/d/M2');
    fireEvent.click(screen.getByRole('button', { name: 'Open profile' }));
    expect(paneStore.getState().detailsMemberId).toBe('M2');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '' } });
    expect(screen.getAllByRole('listitem')[0]!.textContent).toContain('you');
    fireEvent.click(screen.getByRole('tab', { name: /Agents/ }));
    const row = screen.getByRole('listitem');
    expect(row.textContent).toContain('Works on this card.');
    fireEvent.click(within(row).getByRole('button', { name: 'Open' }));
    expect(screen.getByLabelText('location').textContent).toBe('/agents/AM3');
  });

  it('the invite parameter opens the dialog for admins and is only removed for others', async () => {
    mount(<MembersPage inviteDialog={() => <div role="dialog" aria-label="Invite" />} />, {
      path: '/members?invite=1&tab=agents',
      me: { ...ME, workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'member' }] },
    });
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe('/members?tab=agents'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Invite teammate' })).toBeNull();
    cleanup();
    mount(<MembersPage inviteDialog={() => <div role="dialog" aria-label="Invite" />} />, { path: '/members?invite=1' });
    expect(await screen.findByRole('dialog', { name: 'Invite' })).toBeTruthy();
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe('/members'));
  });

  it('"Invite teammate" opens the invite dialog, and is disabled while the page has none to open', async () => {
    mount(<MembersPage />);
    const dead = await screen.findByRole('button', { name: 'Invite teammate' });
    expect((dead as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    mount(<MembersPage inviteDialog={() => <div role="dialog" aria-label="Invite" />} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Invite teammate' }));
    expect(screen.getByRole('dialog', { name: 'Invite' })).toBeTruthy();
  });

  it.each([
    ['a member', asMember, false, true],
    ['a guest', { ...ME, workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'guest' }] }, true, true],
  ])('gives %s "Link my bot" by the right to write, and a DM only with a linked bot that lets them in', async (_who, me, linkDisabled, dmEnabled) => {
    const other = agent('M5', 'Otto');
    stubServer({
      'GET /members': { body: { humans: [human('M1', 'Ada'), BEA], agents: [ROVER, other] } },
      'GET /vellicor-bots': { body: { items: [roverBot({ ownerIsMe: false, canDm: true })] } },
    });
    mount(<MembersPage />, { path: '/members?tab=agents', me });
    expect(((await screen.findByRole('button', { name: 'Link my bot' })) as HTMLButtonElement).disabled).toBe(linkDisabled);
    const row = (name: string) => screen.getByText(name).closest('li')!;
    await screen.findByText('Otto');
    await waitFor(() => expect((within(row('Rover')).getByRole('button', { name: 'DM' }) as HTMLButtonElement).disabled).toBe(!dmEnabled));
    expect((within(row('Otto')).getByRole('button', { name: 'DM' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('sends users who manage bots from add=agent to the bots page', async () => {
    mount(<MembersPage />, { path: '/members?add=agent', route: '/members' });
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe('/bots?invite=1'));
  });
});
