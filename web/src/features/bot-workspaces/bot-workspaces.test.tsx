import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BotWorkspace, WorkspaceOptions } from '../../../../protocol/src/billing';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { BotWorkspacesPage } from './components/bot-workspaces-page';
import { applyBotWorkspacesEvent } from './live/bot-workspaces-live';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const OPTIONS: WorkspaceOptions = {
  tiers: { vcpu: [1, 2, 4, 8], memMb: [2048, 4096, 8192, 16384], diskGb: { min: 10, max: 200, step: 10 }, slots: { min: 1, max: 20, per: { memMb: 2048, slots: 5 } } },
  lowest: { vcpu: 1, memMb: 2048, diskGb: 10, slots: 1 },
  botModels: ['flow', 'logic', 'architect'],
};

const workspace = (extra: Partial<BotWorkspace> = {}): BotWorkspace => ({
  id: 'bw 1',
  name: 'Nova Lab',
  runState: 'running',
  plan: 'trial',
  vcpu: 2,
  memMb: 4096,
  diskGb: 20,
  slots: 6,
  botCount: 1,
  runMode: 'eco',
  idleMinutes: 30,
  bots: [{ id: 'b1', name: 'Coder', model: 'logic', mascotVariant: 'green' }],
  ...extra,
});

function mount(me: unknown = ME) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me);
  renderWithProviders(<BotWorkspacesPage />, { client: qc });
  return qc;
}

function serve(list: () => BotWorkspace[], extra: Parameters<typeof stubServer>[0] = {}, balance = 25_000_000) {
  return stubServer({
    'GET /me/vellicor/workspaces': () => ({ body: list() }),
    'GET /me/vellicor/workspace-options': { body: OPTIONS },
    'GET /me/vellicor/balance': { body: { balanceMicroUsd: balance } },
    ...extra,
  });
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  resetLanguageStateForTesting();
});

describe('BotWorkspacesPage', () => {
  it('asks nothing of a guest and says who manages bot computers', () => {
    const { requests } = serve(() => []);
    mount({ ...ME, workspaces: [{ ...ME.workspaces[0], role: 'guest' }] });
    expect(screen.getByText('Bot computers are managed by their owners. Ask a team member to link a bot for you.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Create new' })).toBeNull();
    expect(requests).toHaveLength(0);
  });

  it('shows the balance and a card with its badges, spec line and bots', async () => {
    serve(() => [workspace()]);
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    expect(within(card).getByText('Running')).toBeTruthy();
    expect(within(card).getByText('Trial')).toBeTruthy();
    expect(within(card).getByTestId('ws-spec').textContent).toBe('2 cores · 4 GB · 20 GB · Bots 1/6 · Eco');
    expect(within(card).getByText('Logic · harder thinking')).toBeTruthy();
    expect(await screen.findByText('$25.00')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Create new' }) as HTMLButtonElement).disabled).toBe(false);
    expect((within(card).getByRole('button', { name: 'Add bot' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a full workspace cannot add a bot; an unknown state reads Unknown', async () => {
    serve(() => [workspace({ botCount: 5, slots: 5, runState: 'weird' as never, plan: 'active' })]);
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    expect(within(card).getByText('All bot slots are in use. Add memory to make room for more bots.')).toBeTruthy();
    expect((within(card).getByRole('button', { name: 'Add bot' }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(card).getByText('Unknown')).toBeTruthy();
    expect(within(card).queryByText('Trial')).toBeNull();
  });

  it('shows the failure with Retry and the way to the team bots', async () => {
    let fail = true;
    serve(() => [], { 'GET /me/vellicor/workspace-options': () => (fail ? { status: 404, body: { error: 'workspace_disabled' } } : { body: OPTIONS }) });
    mount();
    expect((await screen.findByRole('alert')).textContent).toBe('Bot workspaces are not enabled on this server.');
    expect(screen.getByRole('link', { name: 'View team bots' }).getAttribute('href')).toBe('/bots');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No workspaces yet.')).toBeTruthy();
  });

  it('resizes to the next memory size with the slot rule and sends setting changes at once', async () => {
    const { requests } = serve(() => [workspace()], {
      'POST /me/vellicor/workspaces/bw%201/resize': { body: { restarted: true } },
      'PATCH /me/vellicor/workspaces/bw%201': { status: 204 },
    });
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    fireEvent.click(within(card).getByRole('button', { name: 'Settings' }));
    fireEvent.click(within(card).getByRole('button', { name: 'Increase memory to 8 GB' }));
    await waitFor(() => expect(requests.some((r) => r.path.endsWith('/resize'))).toBe(true));
    const resize = requests.find((r) => r.path.endsWith('/resize'))!;
    expect(resize.path).toBe('/me/vellicor/workspaces/bw%201/resize');
    expect(resize.body).toEqual({ vcpu: 2, memMb: 8192, diskGb: 20, slots: 20 });
    await waitFor(() => expect((within(card).getByRole('button', { name: 'Decrease one size' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(within(card).getByRole('button', { name: 'Decrease one size' }));
    await waitFor(() => expect(requests.filter((r) => r.path.endsWith('/resize'))).toHaveLength(2));
    expect(requests.filter((r) => r.path.endsWith('/resize'))[1]!.body).toEqual({ vcpu: 2, memMb: 2048, diskGb: 20, slots: 5 });
    await waitFor(() => expect((within(card).getByLabelText('Idle shutdown') as HTMLSelectElement).disabled).toBe(false));
    fireEvent.change(within(card).getByLabelText('Idle shutdown'), { target: { value: '120' } });
    await waitFor(() => expect(requests.find((r) => r.method === 'PATCH')?.body).toEqual({ idleMinutes: 120 }));
  });

  it('shows a change the server refused on its card, in its sentence', async () => {
    serve(() => [workspace()], { 'PATCH /me/vellicor/workspaces/bw%201': { status: 409, body: { error: 'trial_is_eco' } } });
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    fireEvent.click(within(card).getByRole('button', { name: 'Settings' }));
    fireEvent.change(within(card).getByLabelText('Run mode'), { target: { value: 'always_on' } });
    expect((await within(card).findByRole('alert')).textContent).toBe('Trial workspaces use Eco mode.');
  });

  it('renames and deletes a bot after asking', async () => {
    const { requests } = serve(() => [workspace()], {
      'PATCH /me/vellicor/workspaces/bw%201/bots/b1': { status: 204 },
      'DELETE /me/vellicor/workspaces/bw%201/bots/b1': { status: 204 },
    });
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    fireEvent.click(within(card).getByRole('button', { name: 'Name · Coder' }));
    fireEvent.change(within(card).getByRole('textbox', { name: 'New name for Coder' }), { target: { value: '  Builder  ' } });
    fireEvent.click(within(card).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(requests.find((r) => r.method === 'PATCH')?.body).toEqual({ name: 'Builder' }));
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
    vi.stubGlobal('confirm', confirm);
    fireEvent.click(await within(card).findByRole('button', { name: 'Delete · Coder' }));
    expect(confirm).toHaveBeenCalledWith('Delete Coder? It will be removed from this workspace.');
    expect(requests.some((r) => r.method === 'DELETE')).toBe(false);
    fireEvent.click(within(card).getByRole('button', { name: 'Delete · Coder' }));
    await waitFor(() => expect(requests.some((r) => r.method === 'DELETE')).toBe(true));
  });

  it('adds a bot with the chosen tier', async () => {
    const { requests } = serve(() => [workspace()], { 'POST /me/vellicor/workspaces/bw%201/bots': { body: { id: 'b2' } } });
    mount();
    const card = await screen.findByRole('article', { name: 'Nova Lab' });
    fireEvent.click(within(card).getByRole('button', { name: 'Add bot' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add a bot to Nova Lab' });
    const add = within(dialog).getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    expect((within(dialog).getByLabelText('Model tier') as HTMLSelectElement).value).toBe('flow');
    fireEvent.change(within(dialog).getByLabelText('Name'), { target: { value: ' Scout ' } });
    fireEvent.change(within(dialog).getByLabelText('Model tier'), { target: { value: 'architect' } });
    fireEvent.click(add);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(requests.find((r) => r.method === 'POST')!.body).toEqual({ name: 'Scout', model: 'architect' });
  });
});

describe('CreateWorkspaceDialog', () => {
  it('hints at a low balance, shows the price only while the size is unchanged, and creates', async () => {
    let created = false;
    const { requests } = serve(() => (created ? [workspace({ name: 'Side Lab' })] : []), {
      'POST /me/vellicor/workspaces/quote': { body: { hourMicros: 12_000, monthMicros: 8_760_000 } },
      'POST /me/vellicor/workspaces': () => ((created = true), { body: { id: 'bw 2' } }),
    }, 19_999_999);
    mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Create your first workspace' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create a bot workspace' });
    expect(within(dialog).getByText('Your balance is $20.00. You need $20 to create more than one workspace.')).toBeTruthy();
    const create = within(dialog).getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    expect((within(dialog).getByLabelText('Memory') as HTMLSelectElement).value).toBe('2048');
    fireEvent.click(within(dialog).getByRole('button', { name: 'View pricing' }));
    expect((await within(dialog).findByTestId('ws-price')).textContent).toBe('$0.01/hour · $8.76/month');
    fireEvent.change(within(dialog).getByLabelText('Bot slots'), { target: { value: '3' } });
    expect(within(dialog).queryByTestId('ws-price')).toBeNull();
    fireEvent.change(within(dialog).getByLabelText('Bot slots'), { target: { value: '1' } });
    expect(within(dialog).getByTestId('ws-price')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Memory'), { target: { value: '4096' } });
    fireEvent.change(within(dialog).getByLabelText('Bot slots'), { target: { value: '10' } });
    fireEvent.change(within(dialog).getByLabelText('Memory'), { target: { value: '2048' } });
    expect((within(dialog).getByLabelText('Bot slots') as HTMLSelectElement).value).toBe('5');
    fireEvent.change(within(dialog).getByLabelText('Name'), { target: { value: '  Side Lab ' } });
    fireEvent.click(within(dialog).getByRole('radio', { name: 'Always on' }));
    expect(within(dialog).getByText('Stays on between messages. Costs more, and an idle workspace keeps billing.')).toBeTruthy();
    fireEvent.click(create);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(requests.find((r) => r.method === 'POST' && r.path === '/me/vellicor/workspaces')!.body).toEqual({
      vcpu: 1,
      memMb: 2048,
      diskGb: 10,
      slots: 5,
      name: 'Side Lab',
      runMode: 'always_on',
    });
    expect(await screen.findByRole('article', { name: 'Side Lab' })).toBeTruthy();
  });

  it('gives no hint at a balance of $20, and shows a refusal under the form', async () => {
    serve(() => [], { 'POST /me/vellicor/workspaces': { status: 409, body: { error: 'name_taken' } } }, 20_000_000);
    mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Create your first workspace' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create a bot workspace' });
    expect(within(dialog).queryByText(/You need \$20/)).toBeNull();
    fireEvent.change(within(dialog).getByLabelText('Name'), { target: { value: 'Nova Lab' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe('A workspace already uses that name.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('reads in Korean, and in a language whose chunk has not arrived uses its frame texts', async () => {
    setLanguagePreference('ko');
    serve(() => []);
    mount();
    expect(await screen.findByRole('heading', { name: '봇 워크스페이스' })).toBeTruthy();
    cleanup();
    setLanguagePreference('ja');
    serve(() => []);
    mount();
    expect(await screen.findByRole('heading', { name: 'Bot workspaces' })).toBeTruthy();
  });
});

describe('bot-workspaces.updated', () => {
  it('reads the workspaces and the lists that show their bots again', () => {
    const qc = testQueryClient();
    for (const key of [['workspaces', 'U1', 'W1'], ['bot-sources', 'U1', 'W1'], ['linked-bots', 'U1', 'W1'], ['billing', 'W1']]) qc.setQueryData(key, []);
    act(() => applyBotWorkspacesEvent(qc, { type: 'bot-workspaces.updated', workspaceId: 'bw 1' }));
    expect(qc.getQueryState(['workspaces', 'U1', 'W1'])!.isInvalidated).toBe(true);
    expect(qc.getQueryState(['bot-sources', 'U1', 'W1'])!.isInvalidated).toBe(true);
    expect(qc.getQueryState(['linked-bots', 'U1', 'W1'])!.isInvalidated).toBe(true);
    expect(qc.getQueryState(['billing', 'W1'])!.isInvalidated).toBe(false);
  });
});
