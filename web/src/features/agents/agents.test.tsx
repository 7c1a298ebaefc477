import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AgentConfig, AgentRun, LinkedBot } from '../../../../protocol/src/agents';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { dictionaries } from '../../shared/i18n/dictionaries';
import { loadLocale, setChunkImporterForTesting } from '../../shared/i18n/load-locale';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { AgentPage, BotPolicyControl, RecentRuns } from './components/agent-page';
import { BotsPage } from './components/bots-page';
import { pickerRows } from './components/bot-picker';
import { canManageBots } from '../../shared/session/roles';
import { budgetText, canOpenBotDm, parseBudget, spendInfo } from './model/bot-rules';
import { agentBackPath, policyChange } from './model/policy';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const bot = (agentId: string, extra: Partial<LinkedBot> = {}): LinkedBot => ({
  agentId,
  memberId: 'M_' + agentId,
  name: 'Bot ' + agentId,
  handle: 'bot' + agentId,
  listen: 'mention',
  budgetUsdMonth: 20,
  spentUsdMonth: 1.5,
  ownerIsMe: true,
  canDm: true,
  stale: false,
  runState: 'running',
  ...extra,
});
const withRole = (role: string, extra = {}) => ({ ...ME, ...extra, workspaces: [{ ...ME.workspaces[0], role }] });

function Where() {
  const loc = useLocation();
  return <span aria-label="location">{loc.pathname + loc.search}</span>;
}

function mount(node: ReactNode, { me = ME as unknown, path = '/' } = {}) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me);
  renderWithProviders(
    <>
      <Routes>
        <Route path="*" element={node} />
      </Routes>
      <Where />
    </>,
    { client: qc, path },
  );
  return qc;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('parseBudget', () => {
  it.each([
    ['', { kind: 'default' }],
    ['  Default ', { kind: 'default' }],
    ['기본', { kind: 'default' }],
    ['기본값', { kind: 'default' }],
    ['UNLIMITED', { kind: 'unlimited' }],
    ['무제한', { kind: 'unlimited' }],
    ['$25', { kind: 'amount', usd: 25 }],
    ['25usd', { kind: 'amount', usd: 25 }],
    ['$ 25.5 USD', { kind: 'amount', usd: 25.5 }],
    ['0', { kind: 'amount', usd: 0 }],
    ['1000000', { kind: 'amount', usd: 1_000_000 }],
    ['1000000.01', { kind: 'invalid' }],
    ['25.123', { kind: 'invalid' }],
    ['-5', { kind: 'invalid' }],
    ['1e3', { kind: 'invalid' }],
    ['twenty', { kind: 'invalid' }],
    ['varsayılan', { kind: 'invalid' }],
  ])('%j reads %j', (text, budget) => {
    expect(parseBudget(text)).toEqual(budget);
  });

  it("accepts a loaded language's words in any casing, dotless ı matching i", async () => {
    const before = { ...dictionaries.tr };
    setChunkImporterForTesting(async () => ({ strings: { 'budget.word.default': 'varsayılan', 'budget.word.unlimited': 'sınırsız' } }));
    try {
      expect(parseBudget('VARSAYILAN').kind).toBe('invalid');
      await loadLocale('tr');
      expect(parseBudget('VARSAYILAN')).toEqual({ kind: 'default' });
      expect(parseBudget('Sinirsiz')).toEqual({ kind: 'unlimited' });
      expect(parseBudget('sınırsız')).toEqual({ kind: 'unlimited' });
    } finally {
      setChunkImporterForTesting(null);
      for (const key of Object.keys(dictionaries.tr)) if (!(key in before)) delete dictionaries.tr[key];
      Object.assign(dictionaries.tr, before);
    }
  });
});

describe('budget and spend texts', () => {
  it.each([
    [12.5, '$12.50 / month'],
    [20, '$20 / month'],
    [0, '$0 / month'],
    [null, 'Unlimited'],
  ])('a budget of %j reads %s', (budget, text) => {
    expect(budgetText(budget)).toBe(text);
  });

  it.each([
    [0.004, 10, '<$0.01 used this month (est.)', 'ok', 0],
    [0, 10, '$0.00 used this month (est.)', 'ok', 0],
    [7.99, 10, '$7.99 used this month (est.)', 'ok', 80],
    [8, 10, '$8.00 used this month (est.)', 'warn', 80],
    [9, 10, '$9.00 used this month (est.)', 'warn', 90],
    [10, 10, '$10.00 used this month (est.)', 'stop', 100],
    [25, 10, '$25.00 used this month (est.)', 'stop', 100],
    [3, null, '$3.00 used this month (est.)', 'ok', null],
    [3, 0, '$3.00 used this month (est.)', 'ok', null],
  ])('spend %j of %j: %s, %s, bar %j', (spent, budget, text, level, bar) => {
    const info = spendInfo(spent, budget);
    expect([info.text, info.level, info.barPercent]).toEqual([text, level, bar]);
  });
});

describe('bot rules', () => {
  it.each([
    ['a member', withRole('member'), true],
    ['an admin', withRole('admin'), true],
    ['a guest', withRole('guest'), false],
    ['a spectator admin', withRole('admin', { spectator: true }), false],
    ['nobody signed in', null, false],
    ['a user of another workspace', { ...ME, workspaceId: 'W9' }, false],
  ])('canManageBots for %s: %s', (_who, me, may) => {
    expect(canManageBots(me as never)).toBe(may);
  });

  it.each([
    [{ stale: true, ownerIsMe: true, canDm: true }, false],
    [{ stale: false, ownerIsMe: false, canDm: true }, true],
    [{ stale: false, ownerIsMe: true, canDm: false }, false],
    [{ stale: false, ownerIsMe: true }, true],
    [{ stale: false, ownerIsMe: false }, false],
  ])('canOpenBotDm(%j) is %s', (b, may) => {
    expect(canOpenBotDm(b)).toBe(may);
  });

  it.each<[string, AgentConfig, Parameters<typeof policyChange>[1], ReturnType<typeof policyChange>]>([
    ['0100 is refused', {}, { dmPolicy: 'owner', noLimit: false, pauseText: '0100' }, null],
    ['10001 is refused', {}, { dmPolicy: 'owner', noLimit: false, pauseText: '10001' }, null],
    ['100 with nothing stored sends nothing', {}, { dmPolicy: 'owner', noLimit: false, pauseText: ' 100 ' }, {}],
    ['ticking No limit sends 0', { chainPauseAt: 40 }, { dmPolicy: 'owner', noLimit: true, pauseText: '40' }, { chainPauseAt: 0 }],
    ['unticking it with 100 sends 100', { chainPauseAt: 0 }, { dmPolicy: 'owner', noLimit: false, pauseText: '100' }, { chainPauseAt: 100 }],
    ['a new number and policy', { dmPolicy: 'owner', chainPauseAt: 40 }, { dmPolicy: 'team', noLimit: false, pauseText: '10000' }, { dmPolicy: 'team', chainPauseAt: 10000 }],
    ['an unknown stored policy counts as owner', { dmPolicy: 'x' as AgentConfig['dmPolicy'] }, { dmPolicy: 'owner', noLimit: false, pauseText: '100' }, {}],
  ])('%s', (_case, config, form, change) => {
    expect(policyChange(config, form)).toEqual(change);
  });

  it.each([
    [{ from: '/members?tab=agents&q=x' }, '/members?tab=agents&q=x'],
    [{ from: '/members' }, '/members'],
    [{ from: '/membersx' }, '/members?tab=agents'],
    [{ from: 'https://elsewhere/members' }, '/members?tab=agents'],
    [null, '/members?tab=agents'],
  ])('back from %j goes to %s', (state, path) => {
    expect(agentBackPath(state)).toBe(path);
  });

  it('flattens bot sources in order, keeping which are linked', () => {
    const rows = pickerRows([
      { botWorkspaceId: 'bw1', name: 'Studio', runState: 'running', bots: [{ botId: 'b1', name: 'Quill', linkedInTeam: true }, { botId: 'b2', name: 'Pilot', linkedInTeam: false }] },
      { botWorkspaceId: 'bw2', name: 'Night', runState: 'odd' as never, bots: [{ botId: 'b3', name: 'Echo', linkedInTeam: false }] },
    ]);
    expect(rows.map((r) => [r.botWorkspaceId, r.workspaceName, r.runState, r.botId, r.botName, r.linked])).toEqual([
      ['bw1', 'Studio', 'running', 'b1', 'Quill', true],
      ['bw1', 'Studio', 'running', 'b2', 'Pilot', false],
      ['bw2', 'Night', 'unknown', 'b3', 'Echo', false],
    ]);
  });
});

describe('BotsPage', () => {
  it('saves a card: the answer mode and budget go to the server, then the list is read again', async () => {
    let items = [bot('a1'), bot('a2', { ownerIsMe: false, name: 'Friend', canDm: false })];
    const { requests } = stubServer({
      'GET /vellicor-bots': () => ({ body: { items } }),
      'PATCH /vellicor-bots/a1': (init) => {
        const body = JSON.parse(String(init?.body)) as { listen: LinkedBot['listen']; budgetUsdMonth?: number | null };
        items = items.map((b) => (b.agentId === 'a1' ? { ...b, listen: body.listen, budgetUsdMonth: body.budgetUsdMonth ?? 20 } : b));
        return { body: { agent: items[0] } };
      },
    });
    mount(<BotsPage />, { path: '/bots' });
    const card = await screen.findByRole('article', { name: 'Bot a1' });
    const friend = screen.getByRole('article', { name: 'Friend' });
    expect(within(friend).queryByRole('button', { name: 'Settings' })).toBeNull();
    expect(within(friend).getByText("Mention @bota2 in a channel. DMs follow the bot owner's permission setting.")).toBeTruthy();
    fireEvent.click(within(card).getByRole('button', { name: 'Settings' }));
    fireEvent.click(within(card).getByRole('radio', { name: /Watches everything/ }));
    expect(within(card).getByRole('note').textContent).toContain('each turn is charged to your wallet');
    const field = within(card).getByRole('textbox', { name: 'Monthly budget' });
    fireEvent.change(field, { target: { value: '25.123' } });
    expect(within(card).getByText(/Enter a number from 0 to 1,000,000/)).toBeTruthy();
    expect((within(card).getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '$ 12.5' } });
    fireEvent.click(within(card).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(within(card).getByText('Watches everything and chimes in · $12.50 / month')).toBeTruthy());
    expect(requests.find((r) => r.method === 'PATCH')!.body).toEqual({ listen: 'all', budgetUsdMonth: 12.5 });
    expect(within(card).queryByRole('textbox')).toBeNull();
  });

  it('a stale bot offers no conversation, even to its owner, and says why', async () => {
    stubServer({ 'GET /vellicor-bots': { body: { items: [bot('a1', { stale: true })] } } });
    mount(<BotsPage />);
    const card = await screen.findByRole('article', { name: 'Bot a1' });
    expect(within(card).getByText('Deleted in Tolvaro')).toBeTruthy();
    expect(within(card).queryByRole('link', { name: 'Start a conversation' })).toBeNull();
    expect(within(card).getByText(/no longer exists in Tolvaro/)).toBeTruthy();
  });

  it.each([
    ['an admin gets the picker and the org hand-off', withRole('admin'), true],
    ['a member gets the picker without the hand-off', withRole('member'), true],
    ['a guest gets nothing', withRole('guest'), false],
  ])('?invite=1&reportsTo=: %s, and the parameters go', async (_case, me, opens) => {
    stubServer({ 'GET /vellicor-bots': { body: { items: [] } }, 'GET /me/vellicor/bot-sources': { body: { items: [] } } });
    mount(<BotsPage />, { me, path: '/bots?invite=1&reportsTo=M7' });
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe('/bots'));
    if (opens) expect(await screen.findByRole('dialog', { name: 'Invite my bot' })).toBeTruthy();
    else expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('links a chosen bot and, for an admin, goes on to place it in the org chart', async () => {
    const { requests } = stubServer({
      'GET /vellicor-bots': { body: { items: [] } },
      'GET /me/vellicor/bot-sources': {
        body: { items: [{ botWorkspaceId: 'bw1', name: 'Studio', runState: 'running', bots: [{ botId: 'b1', name: 'Quill', linkedInTeam: true }, { botId: 'b2', name: 'Pilot', linkedInTeam: false }] }] },
      },
      'POST /vellicor-bots': { body: { agent: bot('a9') } },
    });
    mount(<BotsPage />, { me: withRole('admin'), path: '/bots?invite=1&reportsTo=M%2F7' });
    const dialog = await screen.findByRole('dialog', { name: 'Invite my bot' });
    const quill = await within(dialog).findByRole('radio', { name: /Quill/ });
    expect((quill as HTMLInputElement).disabled).toBe(true);
    expect((within(dialog).getByRole('button', { name: 'Link' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole('radio', { name: /Pilot/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Link' }));
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe('/org?reportsTo=M%2F7'));
    expect(requests.find((r) => r.method === 'POST')!.body).toEqual({ botWorkspaceId: 'bw1', botId: 'b2', listen: 'mention' });
  });
});

describe('bots page: the ?bot= parameter', () => {
  it.each([
    ['its owner who may write: highlighted, scrolled to the middle, settings open', withRole('member'), bot('a2'), true],
    ['someone else\'s bot: highlighted, settings closed', withRole('member'), bot('a2', { ownerIsMe: false }), false],
    ['a guest owner: highlighted, settings closed', withRole('guest'), bot('a2'), false],
  ])('%s', async (_case, me, highlightedBot, settingsOpen) => {
    const scrolled = vi.fn();
    vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (this: HTMLElement, arg?: boolean | ScrollIntoViewOptions) {
      scrolled(this.getAttribute('aria-label'), arg);
    });
    stubServer({ 'GET /vellicor-bots': { body: { items: [bot('a1'), highlightedBot] } } });
    mount(<BotsPage />, { me, path: '/bots?bot=a2' });
    const card = await screen.findByRole('article', { name: 'Bot a2' });
    await waitFor(() => expect(card.className).toContain('highlighted'));
    expect(screen.getByRole('article', { name: 'Bot a1' }).className).not.toContain('highlighted');
    expect(scrolled).toHaveBeenCalledWith('Bot a2', { block: 'center' });
    expect(within(card).queryByRole('textbox', { name: 'Monthly budget' }) !== null).toBe(settingsOpen);
    vi.restoreAllMocks();
  });
});

describe('a bot card in the language in use', () => {
  it.each([
    ['de', 'unbegrenzt', 'Leer = Standard · unbegrenzt · Betrag (USD)'],
    ['fr', 'illimité', 'Vide = par défaut · illimité · montant (USD)'],
  ] as const)('%s: a stored unlimited budget fills the field with the language\'s word, which saves unchanged', async (lang, word, placeholder) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      stubServer({ 'GET /vellicor-bots': { body: { items: [bot('a1'), bot('a2', { budgetUsdMonth: null })] } } });
      mount(<BotsPage />, { path: '/bots?bot=a2' });
      const card = await screen.findByRole('article', { name: 'Bot a2' });
      const field = (await within(card).findByRole('textbox')) as HTMLInputElement;
      expect(field.value).toBe(word);
      expect(field.placeholder).toBe(placeholder);
      expect(parseBudget(field.value)).toEqual({ kind: 'unlimited' });
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });
});

describe('the agent page in the language in use', () => {
  it.each([
    ['de', 'active', '@scout · aktiv'],
    ['fr', 'paused', '@scout · en pause'],
    ['de', 'retired', '@scout · retired'],
  ] as const)('%s: the status %s reads %s', async (lang, status, line) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      const detail = {
        agent: { id: 'a1', memberId: 'm1', name: 'Scout', handle: 'scout', status, avatarColor: '#555', brief: null, configJson: {} },
        channels: [],
        recentRuns: [],
        recentRunsNextCursor: null,
      };
      stubServer({ 'GET /agents/a1': { body: detail }, 'GET /vellicor-bots': { body: { items: [] } } });
      const qc = testQueryClient();
      qc.setQueryData(['me'], ME);
      renderWithProviders(
        <Routes>
          <Route path="/agents/:id" element={<AgentPage />} />
        </Routes>,
        { client: qc, path: '/agents/a1' },
      );
      expect(await screen.findByText(line)).toBeTruthy();
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });
});

describe('BotPicker: empty states', () => {
  it.each([
    ['no bot workspaces', [], "You haven't created a bot yet.", null],
    ['workspaces without bots', [{ botWorkspaceId: 'bw1', name: 'Studio', runState: 'running', bots: [] }], 'Your workspaces have no bots yet. Create one in Workspaces, then refresh this list.', null],
    [
      'every bot linked already',
      [{ botWorkspaceId: 'bw1', name: 'Studio', runState: 'running', bots: [{ botId: 'b1', name: 'Quill', linkedInTeam: true }, { botId: 'b2', name: 'Pilot', linkedInTeam: true }] }],
      'All your bots are already connected. Start a conversation from the bot list or create another bot.',
      2,
    ],
  ])('with %s says so, and nothing can be linked', async (_case, items, sentence, disabledRows) => {
    stubServer({ 'GET /vellicor-bots': { body: { items: [] } }, 'GET /me/vellicor/bot-sources': { body: { items } } });
    mount(<BotsPage />, { path: '/bots?invite=1' });
    const dialog = await screen.findByRole('dialog', { name: 'Invite my bot' });
    expect(await within(dialog).findByText(sentence)).toBeTruthy();
    const rows = within(dialog).queryAllByRole('radio') as HTMLInputElement[];
    expect(rows.length).toBe(disabledRows ?? 0);
    expect(rows.every((r) => r.disabled)).toBe(true);
    expect((within(dialog).getByRole('button', { name: 'Link' }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(dialog).getByRole('link', { name: 'Create in Workspaces' }).getAttribute('href')).toBe('/workspaces');
  });
});

describe('BotPolicyControl', () => {
  const control = (config: AgentConfig, editable = true) => mount(<BotPolicyControl agentId="a/1" config={config} editable={editable} />);

  it('sends only what changed: a new pause count, then the team policy', async () => {
    const { requests } = stubServer({ 'PATCH /agents/a%2F1': { body: {} } });
    control({ dmPolicy: 'owner', chainPauseAt: 40 });
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    const count = screen.getByRole('textbox', { name: 'Bot messages in a row before pausing' }) as HTMLInputElement;
    expect(count.value).toBe('40');
    fireEvent.change(count, { target: { value: '0100' } });
    expect(screen.getByRole('alert').textContent).toBe('Enter a whole number from 1 to 10000.');
    expect(save.disabled).toBe(true);
    fireEvent.change(count, { target: { value: '60' } });
    fireEvent.click(screen.getByRole('radio', { name: 'Any teammate' }));
    fireEvent.click(save);
    await waitFor(() => expect(requests.filter((r) => r.method === 'PATCH')).toHaveLength(1));
    expect(requests[0]!.body).toEqual({ config: { dmPolicy: 'team', chainPauseAt: 60 } });
  });

  it('ticking "No limit" sends 0; with nothing stored, 100 typed sends nothing', async () => {
    const { requests } = stubServer({ 'PATCH /agents/a%2F1': { body: {} } });
    control({});
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect((screen.getByRole('textbox', { name: 'Bot messages in a row before pausing' }) as HTMLInputElement).value).toBe('100');
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'No limit' }));
    expect((screen.getByRole('textbox', { name: 'Bot messages in a row before pausing' }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(save);
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]!.body).toEqual({ config: { chainPauseAt: 0 } });
  });

  it('shows a failed save as an alert and keeps the choice', async () => {
    stubServer({ 'PATCH /agents/a%2F1': { status: 403, body: { error: 'unauthorized' } } });
    control({ dmPolicy: 'owner' });
    fireEvent.click(screen.getByRole('radio', { name: 'Any teammate' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe("You don't have permission to do that.");
    expect((screen.getByRole('radio', { name: 'Any teammate' }) as HTMLInputElement).checked).toBe(true);
  });

  it.each([
    [{ chainPauseAt: 0 }, 'No limit'],
    [{ chainPauseAt: 25 }, 'Pauses after 25 bot messages in a row'],
    [{ chainPauseAt: 'lots' }, 'Pauses after 100 bot messages in a row'],
  ] as [AgentConfig, string][])('read-only for others: %j reads %s', (config, sentence) => {
    stubServer({});
    control(config, false);
    expect(screen.getByText(sentence)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });
});

describe('run lengths and counts in each language', () => {
  // A run's length in the language's own short unit (English keeps "12s"), and the older runs and the pause
  // counted in the form each number takes.
  const run = (i: number): AgentRun => ({ id: 'r' + i, status: 'ok', trigger: 'mention', errorText: null, traceJson: [], summary: 'Summary', startedAt: '2025-03-01T10:00:00.000Z', durationSec: 12 });
  const runs = (n: number) => Array.from({ length: n }, (_, i) => run(i));
  afterEach(() => {
    localStorage.clear();
    resetLanguageStateForTesting();
  });

  it.each([
    ['en', '12s', 9, 'Scroll for more · 1 older', 'Pauses after 1 bot message in a row'],
    ['de', '12 Sek.', 9, 'Scrollen für mehr · 1 älterer Lauf', 'Pausiert nach 1 Bot-Nachricht in Folge'],
    ['hi', '12 सेकंड', 13, 'और देखने के लिए स्क्रॉल करें · 5 पुराने', 'लगातार 5 बॉट संदेशों के बाद रुकता है'],
    ['fil', '12 seg.', 10, 'Mag-scroll para sa higit pa · 2 na mas luma', 'Humihinto pagkatapos ng 2 sunod-sunod na mensahe ng bot'],
    ['pl', '12 sek.', 10, 'Przewiń, aby zobaczyć więcej · 2 starsze uruchomienia', 'Pauza po 2 wiadomościach botów z rzędu'],
    ['pl', '12 sek.', 13, 'Przewiń, aby zobaczyć więcej · 5 starszych uruchomień', 'Pauza po 5 wiadomościach botów z rzędu'],
    ['ru', '12 с', 29, 'Прокрутите, чтобы увидеть больше · ещё 21 более ранний запуск', 'Пауза после 21 сообщения ботов подряд'],
    ['uk', '12 с', 11, 'Прокрутіть, щоб побачити більше · ще 3 давніші запуски', 'Пауза після 3 повідомлень ботів поспіль'],
    ['ar', '12 ث', 10, 'مرّر للمزيد · عمليتا تشغيل أقدم', 'يتوقف مؤقتًا بعد رسالتين متتاليتين من البوتات'],
    ['ar', '12 ث', 19, 'مرّر للمزيد · 11 عملية تشغيل أقدم', 'يتوقف مؤقتًا بعد 11 رسالة متتالية من البوتات'],
  ] as const)('%s: %s, %d runs', async (lang, length, count, older, pause) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    const plain = (text: string | null) => (text ?? '').replace(/[\u2068\u2069]/g, '');
    vi.stubGlobal('IntersectionObserver', class { observe() {} disconnect() {} });
    render(
      <MemoryRouter>
        <RecentRuns runs={runs(count)} />
      </MemoryRouter>,
    );
    expect(plain(screen.getAllByRole('listitem')[0]!.querySelector('.tw-small')!.textContent)).toMatch(new RegExp(` · ${length}$`));
    expect(plain(screen.getByText((_, el) => el?.classList.contains('tw-runs-sentinel') === true).textContent)).toBe(older);
    cleanup();
    stubServer({});
    mount(<BotPolicyControl agentId="a/1" config={{ chainPauseAt: count - 8 }} editable={false} />);
    expect(plain(screen.getByText((_, el) => el?.tagName === 'P' && /\d|\u0631\u0633\u0627\u0644\u062a\u064a\u0646/u.test(el.textContent ?? '')).textContent)).toBe(pause);
  });
});

describe('RecentRuns', () => {
  const run = (i: number): AgentRun => ({
    id: 'r' + i,
    status: i % 5 === 0 ? 'failed' : 'ok',
    trigger: 'mention',
    errorText: i % 5 === 0 ? 'Timed out' : null,
    traceJson: ['a', 'b', 'c', 'd', 'e'],
    summary: 'Summary',
    startedAt: '2025-03-01T10:00:00.000Z',
    durationSec: 12,
  });

  it('shows 8, then 8 more whenever the sentinel comes near, back to 8 when the list changes', () => {
    const observers: { cb: IntersectionObserverCallback; options?: IntersectionObserverInit }[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(cb: IntersectionObserverCallback, options?: IntersectionObserverInit) {
          observers.push({ cb, options });
        }
        observe() {}
        disconnect() {}
      },
    );
    const runs = Array.from({ length: 20 }, (_, i) => run(i));
    const { rerender } = render(
      <MemoryRouter>
        <RecentRuns runs={runs} />
      </MemoryRouter>,
    );
    expect(screen.getAllByRole('listitem')).toHaveLength(9);
    expect(screen.getByText('Scroll for more · 12 older')).toBeTruthy();
    expect(screen.getAllByText('Timed out')).toHaveLength(2);
    expect(screen.getAllByText('a · b · c · d')).toHaveLength(6);
    expect(observers.at(-1)!.options?.rootMargin).toBe('80px');
    const near = () => act(() => observers.at(-1)!.cb([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    near();
    expect(screen.getByText('Scroll for more · 4 older')).toBeTruthy();
    near();
    expect(screen.queryByText(/Scroll for more/)).toBeNull();
    expect(screen.getAllByRole('listitem')).toHaveLength(20);
    rerender(
      <MemoryRouter>
        <RecentRuns runs={[run(99), ...runs]} />
      </MemoryRouter>,
    );
    expect(screen.getByText('Scroll for more · 13 older')).toBeTruthy();
  });
});
