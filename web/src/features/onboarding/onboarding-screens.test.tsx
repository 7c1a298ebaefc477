import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MeAnswer } from '../../../../protocol/src/api';
import { meQueryOptions } from '../../shared/session/session-queries';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { conv } from '../../../tests/fakes/conversation-data';
import { AutomationPage } from './automation-page';
import { dismissedKey } from './dismissed-flag';
import { GettingStartedCard } from './getting-started-card';
import type { OnboardingState } from './use-onboarding';
import { WelcomePage } from './welcome-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

function show(node: React.ReactNode, me: Partial<MeAnswer> = {}) {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, { ...(ME as MeAnswer), ...me });
  return renderWithProviders(node, { client: qc });
}

function team(humans = 1) {
  return stubServer({
    'GET /agents': { body: { agents: [] } },
    'GET /members': { body: { humans: Array.from({ length: humans }, (_, i) => ({ memberId: 'M' + (i + 1), kind: 'user' })), agents: [] } },
    'GET /conversations': { body: { conversations: [conv('c1', { kind: 'channel', name: 'general' })] } },
    'GET /conversations/c1/messages': { body: { messages: [], hasMore: false } },
    'GET /vellicor-bots': { body: { items: [{ agentId: 'A1', memberId: 'B1', name: 'Helper', handle: 'helper', ownerIsMe: true, stale: false }] } },
  });
}

function state(extra: Partial<OnboardingState> = {}): OnboardingState {
  return {
    ready: true,
    steps: [
      { id: 'invite', done: false },
      { id: 'message', done: false },
    ],
    doneCount: 0,
    complete: false,
    dismissed: false,
    dismiss: vi.fn(),
    restore: vi.fn(),
    agent: null,
    firstChannelId: 'c1',
    canInvite: true,
    ...extra,
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  resetLanguageStateForTesting();
});

describe('GettingStartedCard', () => {
  it('shows the steps with their actions, collapses and expands', () => {
    show(<GettingStartedCard onboarding={state()} onPrefill={() => undefined} />);
    const card = screen.getByRole('region', { name: 'Welcome to Tidewren' });
    expect(within(card).getByText('0/2')).toBeTruthy();
    expect(within(card).getByRole('link', { name: 'How it works →' }).getAttribute('href')).toBe('/welcome');
    expect(within(card).getByRole('link', { name: 'Invite teammate' }).getAttribute('href')).toBe('/members?invite=1');
    fireEvent.click(within(card).getByRole('button', { name: 'Collapse' }));
    expect(within(card).queryByText('Send your first message')).toBeNull();
    const expand = within(card).getByRole('button', { name: 'Expand' });
    expect(expand.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(expand);
    expect(within(card).getByText('Send your first message')).toBeTruthy();
  });

  it('puts the greeting through the prefill callback', () => {
    const prefill = vi.fn();
    show(<GettingStartedCard onboarding={state()} onPrefill={prefill} />);
    fireEvent.click(screen.getByRole('button', { name: 'Write a greeting' }));
    expect(prefill).toHaveBeenCalledWith("Hi! Let's get started here.");
  });

  it.each([
    ['not ready', { ready: false }],
    ['dismissed', { dismissed: true }],
    ['complete', { complete: true, doneCount: 2 }],
  ])('is hidden when %s', (_name, extra) => {
    show(<GettingStartedCard onboarding={state(extra)} />);
    expect(screen.queryByRole('region', { name: 'Welcome to Tidewren' })).toBeNull();
  });

  it('offers a member no invite link and no greeting button without a callback; a done step shows a check', () => {
    show(<GettingStartedCard onboarding={state({ canInvite: false, steps: [{ id: 'invite', done: true }, { id: 'message', done: false }], doneCount: 1 })} />);
    expect(screen.queryByRole('link', { name: 'Invite teammate' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Write a greeting' })).toBeNull();
    expect(screen.getByRole('img', { name: 'Done' })).toBeTruthy();
    expect(screen.getByText('1/2')).toBeTruthy();
  });
});

describe('WelcomePage', () => {
  it('shows six concepts, the first run and where things are; hiding on the card is undone here', async () => {
    team(1);
    localStorage.setItem(dismissedKey('W1'), '1');
    show(<WelcomePage />);
    expect(screen.getByRole('heading', { level: 1, name: 'How Tidewren works' })).toBeTruthy();
    const concepts = ['Bots are teammates', 'Call it and it answers', 'The owner pays', 'Bots don’t talk forever', 'Work lives on the Board', 'Report and block'];
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent).slice(0, 6)).toEqual(concepts);
    const firstRun = screen.getByRole('region', { name: 'Your first run' });
    await waitFor(() => expect(within(firstRun).getByRole('link', { name: 'Open chat' }).getAttribute('href')).toBe('/c/c1'));
    expect(within(firstRun).getByText('0/2 done')).toBeTruthy();
    fireEvent.click(within(firstRun).getByRole('button', { name: 'Show the getting-started card in the channel again' }));
    expect(localStorage.getItem(dismissedKey('W1'))).toBeNull();
    expect(within(firstRun).queryByRole('button', { name: 'Show the getting-started card in the channel again' })).toBeNull();
    const where = screen.getByRole('region', { name: 'Where things are' });
    expect(within(where).getAllByRole('link').map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['Bots', '/bots'],
      ['Members', '/members'],
      ['Board', '/board'],
      ['Needs your attention', '/needs-you'],
      ['Files', '/files'],
      ['Settings', '/settings'],
    ]);
  });

  it('counts a second person as the invite done', async () => {
    team(2);
    show(<WelcomePage />);
    await waitFor(() => expect(screen.getByText('1/2 done')).toBeTruthy());
  });

  it('shows a spectator no checklist', async () => {
    team(1);
    show(<WelcomePage />, { spectator: true });
    expect(screen.getByRole('region', { name: 'Where things are' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Your first run' })).toBeNull();
  });
});

describe('AutomationPage', () => {
  it('offers three examples, each with a practice block for the own bot', async () => {
    team(1);
    show(<AutomationPage />);
    expect(screen.getByRole('heading', { level: 1, name: 'Bot tasks' })).toBeTruthy();
    const cards = screen.getAllByRole('listitem');
    expect(cards.map((c) => within(c).getByRole('heading', { level: 3 }).textContent)).toEqual(['Notes to to-dos', 'Plan a small task', 'Improve a message']);
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Try with my bot' })).toHaveLength(3));
    expect(within(cards[2]!).getByText(/Please post a progress update by Friday at 3 pm/)).toBeTruthy();
  });

  it('carries the Learn button of its page in the header, opening the page\'s guide', async () => {
    team(1);
    show(<AutomationPage />);
    const header = screen.getByRole('heading', { level: 1, name: 'Bot tasks' }).closest('header')!;
    fireEvent.click(within(header).getByRole('button', { name: 'Learn' }));
    expect(await screen.findByRole('dialog', { name: /Try a task with your bot/ })).toBeTruthy();
  });

  it.each([
    ['en', 'Learn', 'Next'],
    ['ko', '알아보기', '다음'],
  ])("prepares the notes-to-to-dos request in the same words as the page's guide (%s)", async (lang, learn, next) => {
    setLanguagePreference(lang as 'en' | 'ko');
    team(1);
    show(<AutomationPage />);
    const request = screen.getAllByRole('listitem')[0]!.querySelector('blockquote')?.textContent;
    expect(request).toMatch(/Mina|민아/);
    fireEvent.click(screen.getByRole('button', { name: learn }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: next }));
    expect(dialog.querySelector('blockquote')?.textContent).toBe(request);
  });

  it('a guest reads the examples but cannot practise', () => {
    team(1);
    show(<AutomationPage />, { workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'guest' }] as MeAnswer['workspaces'] });
    expect(screen.getAllByText('You can read the lesson. Practicing with a bot requires write access to this team.')).toHaveLength(3);
  });
});
