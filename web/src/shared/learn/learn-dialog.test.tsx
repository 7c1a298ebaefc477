import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ME } from '../../../tests/fakes/server-stub';
import { resetLanguageStateForTesting, setLanguagePreference } from '../i18n/language-state';
import { GUIDE_PROMPTS, PAGE_GUIDES, type GuideKey } from './guides';
import { guideLanguage } from './learn-texts';
import { LearnButton } from './learn-button';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const KEYS: GuideKey[] = ['billing', 'bots', 'workspaces', 'automation', 'needs', 'board', 'goals', 'org', 'members', 'approvals', 'analytics', 'files', 'settings', 'chat', 'agent'];
const HANGUL = /[\uac00-\ud7a3]/;

afterEach(() => {
  cleanup();
  resetLanguageStateForTesting();
});

describe('PAGE_GUIDES', () => {
  it('holds exactly the fifteen page keys', () => {
    expect(Object.keys(PAGE_GUIDES).sort()).toEqual([...KEYS].sort());
  });

  it.each(KEYS)('%s has a whole English and Korean lesson with three steps', (key) => {
    const guide = PAGE_GUIDES[key];
    for (const lang of ['en', 'ko'] as const) {
      const g = guide[lang];
      expect(g.steps).toHaveLength(3);
      for (const part of [g.title, g.purpose, g.example, g.result, ...g.steps]) {
        expect(part.trim()).not.toBe('');
        expect(part).not.toMatch(/[{}]/);
        expect(HANGUL.test(part)).toBe(lang === 'ko');
      }
    }
    expect(new Set(guide.en.steps).size).toBe(3);
    expect(guide.ko.title).not.toBe(guide.en.title);
  });

  it.each<[GuideKey, string | undefined, string | undefined]>([
    ['approvals', 'approval', undefined],
    ['needs', 'approval', undefined],
    ['board', 'board', undefined],
    ['goals', undefined, 'goalPlan'],
    ['bots', undefined, 'notesToTodos'],
    ['chat', undefined, 'notesToTodos'],
    ['billing', undefined, undefined],
  ])('%s carries demo %s and prompt %s', (key, demo, prompt) => {
    expect(PAGE_GUIDES[key].demo).toBe(demo);
    expect(PAGE_GUIDES[key].prompt).toBe(prompt);
  });

  it('keeps the English titles and the goal plan as written', () => {
    expect(PAGE_GUIDES.approvals.en.title).toBe('Review a bot’s request');
    expect(PAGE_GUIDES.board.en.title).toBe('Track a small piece of work');
    expect(GUIDE_PROMPTS.goalPlan.en).toBe('Suggest three small tasks and completion checks for a team welcome guide. Do not create cards or start work yet.');
  });

  it.each([
    ['ko', 'ko'],
    ['en', 'en'],
    ['ja', 'en'],
    ['de', 'en'],
  ])('the %s page reads the %s lessons', (lang, expected) => {
    expect(guideLanguage(lang)).toBe(expected);
  });
});

function renderButton(page: GuideKey, me: unknown = ME) {
  const client = testQueryClient();
  client.setQueryData(['me'], me);
  renderWithProviders(
    <>
      <input aria-label="elsewhere" />
      <LearnButton page={page} />
    </>,
    { client },
  );
  return screen.getByRole('button', { name: 'Learn' });
}

describe('LearnButton and its lesson', () => {
  it('walks the three steps with Back, Next and Got it, then gives focus back to the button', async () => {
    const button = renderButton('approvals');
    expect(button.getAttribute('title')).toBe('Learn with an example');
    fireEvent.click(button);
    const dialog = await screen.findByRole('dialog', { name: 'Review a bot’s request' });
    expect(dialog.textContent).toContain('LEARN · 1 / 3');
    expect(dialog.textContent).toContain(PAGE_GUIDES.approvals.en.steps[2]);
    expect((screen.getByRole('button', { name: 'Back' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(dialog.textContent).toContain('LEARN · 2 / 3');
    expect(dialog.textContent).toContain(PAGE_GUIDES.approvals.en.example);
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(dialog.textContent).toContain('LEARN · 1 / 3');
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(dialog.textContent).toContain('LEARN · 3 / 3');
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();

    // The approval practice answers locally.
    expect(dialog.textContent).toContain('Practice only · not a real request');
    fireEvent.click(screen.getByRole('button', { name: 'Deny example' }));
    expect(screen.getByRole('status').textContent).toBe('Example denied. Leave a reason on a real request, then DM your bot if you want another approach.');
    fireEvent.click(screen.getByRole('button', { name: 'Approve example' }));
    expect(screen.getByRole('status').textContent).toContain('Example approved.');

    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(button));
  });

  it('closes on Escape, returns focus, and starts again at step 1', async () => {
    const button = renderButton('board');
    fireEvent.click(button);
    const dialog = await screen.findByRole('dialog', { name: 'Track a small piece of work' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.keyDown(document.activeElement ?? dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(button));

    fireEvent.click(button);
    expect((await screen.findByRole('dialog')).textContent).toContain('LEARN · 1 / 3');
  });

  it('moves the practice card between columns without leaving the dialog', async () => {
    fireEvent.click(renderButton('board'));
    await screen.findByRole('dialog');
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByRole('status').textContent).toBe('Current status: Backlog. On the real Board, drag a card to another column.');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.getByRole('status').textContent).toBe('Current status: Done. On the real Board, drag a card to another column.');
    expect(screen.getByRole('button', { name: 'Done' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('shows the goal plan as a quotation and, for a guest, explains that practice needs write access', async () => {
    const guest = { ...ME, workspaces: ME.workspaces.map((w) => ({ ...w, role: 'guest' })) };
    fireEvent.click(renderButton('goals', guest));
    const dialog = await screen.findByRole('dialog', { name: 'Organize work around a goal' });
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(dialog.querySelector('blockquote')?.textContent).toBe(GUIDE_PROMPTS.goalPlan.en);
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(dialog.textContent).toContain('You can read the lesson. Practicing with a bot requires write access to this team.');
  });

  it('reads the Korean lesson on the Korean page', async () => {
    act(() => setLanguagePreference('ko'));
    const client = testQueryClient();
    renderWithProviders(<LearnButton page="files" />, { client });
    fireEvent.click(screen.getByRole('button', { name: '알아보기' }));
    const dialog = await screen.findByRole('dialog', { name: PAGE_GUIDES.files.ko.title });
    expect(dialog.textContent).toContain('알아보기 · 1 / 3');
    fireEvent.click(screen.getByRole('button', { name: '다음' }));
    fireEvent.click(screen.getByRole('button', { name: '다음' }));
    // Without a demo or a prompt the last step sums up the first step and the result.
    expect(dialog.textContent).toContain(`${PAGE_GUIDES.files.ko.steps[0]} ${PAGE_GUIDES.files.ko.result}`);
    expect(screen.getByRole('button', { name: '알겠어요' })).toBeTruthy();
  });
});
