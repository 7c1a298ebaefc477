import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../../tests/fakes/server-stub';
import { makeTask } from '../../../../tests/fakes/tasks';
import type { Task, TaskDetail } from '../../../../../protocol/src/tasks';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../../shared/i18n/language-state';
import { loadLocale } from '../../../shared/i18n/load-locale';
import { Board } from './board';
import { renderWithProviders, testQueryClient } from '../../../../tests/render';

const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();

const task = (id: string, title: string, fields: Partial<Task> = {}): Task => makeTask({ id, title, createdAt: ago(30), updatedAt: ago(1), ...fields });

const TASKS = [
  task('t1', 'Write the brief', { position: 1 }),
  task('t2', 'Call the printer', { position: 2 }),
  task('d1', 'Shipped last week', { status: 'done', updatedAt: ago(6) }),
  task('d2', 'Shipped long ago', { status: 'done', updatedAt: ago(15) }),
];

type Routes = Parameters<typeof stubServer>[0];

function setup(me = ME, routes: Routes = {}) {
  const server = stubServer({
    'GET /tasks': { body: { tasks: TASKS, nextCursor: null } },
    'GET /board-stages': { body: { stages: [] } },
    'GET /members': { body: { humans: [], agents: [] } },
    'GET /tasks/t1': { body: { task: TASKS[0]!, subtasks: [], comments: [], links: [], activity: [] } satisfies TaskDetail },
    'GET /tasks/t1/artifacts': { body: { artifacts: [] } },
    'PATCH /tasks/t1': { body: { task: TASKS[0] } },
    ...routes,
  });
  const client = testQueryClient();
  client.setQueryData(['me'], me);
  renderWithProviders(<Board />, { client, path: '/board' });
  return { ...server, client };
}

const column = (name: string) => screen.getByRole('region', { name });
const cardIn = (col: string, title: string) => within(column(col)).queryByRole('button', { name: new RegExp('^' + title) });
const patches = (requests: { method: string }[]) => requests.filter((r) => r.method === 'PATCH');

/** What the browser hands the page for a drag: the kinds it carries, and a place for the card's id. */
const transfer = (types: string[]) => ({ types, files: [], setData: vi.fn(), getData: () => '', effectAllowed: 'all', dropEffect: 'none' });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the board', () => {
  it('folds "done" cards older than 14 days behind "+N older" and shows them on demand', async () => {
    setup();
    await waitFor(() => expect(cardIn('Done', 'Shipped last week')).not.toBeNull());
    expect(cardIn('Done', 'Shipped long ago')).toBeNull();
    const toggle = within(column('Done')).getByRole('button', { name: '+1 older' });
    fireEvent.click(toggle);
    expect(cardIn('Done', 'Shipped long ago')).not.toBeNull();
    expect(toggle.textContent).toBe('Hide older');
    fireEvent.click(toggle);
    expect(cardIn('Done', 'Shipped long ago')).toBeNull();
    // The other columns fold nothing.
    expect(within(column('Backlog')).queryByRole('button', { name: /older/ })).toBeNull();
  });

  // The toggle counts the folded cards in the form the number takes in the language in use.
  it.each([
    ['ru', 5, '+5 старых'],
    ['ru', 21, '+21 старая'],
    ['pl', 3, '+3 starsze'],
    ['fr', 2, '+2 plus anciennes'],
  ] as const)('%s: %d folded cards read %s', async (lang, count, text) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      // With the one card of TASKS already folded.
      const old = Array.from({ length: count - 1 }, (_, i) => task(`o${i}`, `Old ${i}`, { status: 'done', updatedAt: ago(20) }));
      setup(ME, { 'GET /tasks': { body: { tasks: [...TASKS, ...old], nextCursor: null } } });
      await waitFor(() => expect(document.querySelector('.board-older')?.textContent).toBe(text));
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });

  it.each<[string, boolean, string[], number]>([
    ['a card of the board moves', true, ['text/plain'], 1],
    ['files dragged in from outside are ignored', false, ['Files'], 0],
    ['text dragged in from outside is ignored', false, ['text/plain'], 0],
    ['a card dragged together with files is ignored', true, ['text/plain', 'Files'], 0],
  ])('on a drop onto a column: %s', async (_name, fromCard, types, sent) => {
    const { requests } = setup();
    await waitFor(() => expect(cardIn('Backlog', 'Write the brief')).not.toBeNull());
    if (fromCard) fireEvent.dragStart(cardIn('Backlog', 'Write the brief')!, { dataTransfer: transfer(['text/plain']) });
    fireEvent.dragOver(column('Review'), { dataTransfer: transfer(types) });
    fireEvent.drop(column('Review'), { dataTransfer: transfer(types) });
    if (sent) {
      await waitFor(() => expect(cardIn('Review', 'Write the brief')).not.toBeNull());
      await waitFor(() => expect(patches(requests)).toHaveLength(1));
      expect(patches(requests)[0]).toEqual({ method: 'PATCH', path: '/tasks/t1', body: { status: 'review', position: 1 } });
    } else {
      expect(patches(requests)).toEqual([]);
      expect(cardIn('Backlog', 'Write the brief')).not.toBeNull();
      expect(cardIn('Review', 'Write the brief')).toBeNull();
    }
  });

  it('draws the cards of the first page of the list while the later pages are read', async () => {
    // The list in two pages; the second one's answer waits until released.
    let release = () => {};
    const second = new Promise<void>((resolve) => (release = resolve));
    let reads = 0;
    const { client } = setup(ME, {
      'GET /tasks': async () => {
        reads++;
        if (reads === 1) return { body: { tasks: [TASKS[0]], nextCursor: 'page2' } };
        await second;
        return { body: { tasks: TASKS.slice(1), nextCursor: null } };
      },
    });
    await waitFor(() => expect(cardIn('Backlog', 'Write the brief')).not.toBeNull());
    expect(reads).toBe(2);
    expect(cardIn('Backlog', 'Call the printer')).toBeNull();
    release();
    await waitFor(() => expect(cardIn('Backlog', 'Call the printer')).not.toBeNull());
    expect(client.getQueryData<{ tasks: Task[] }>(['tasks'])?.tasks.map((t) => t.id)).toEqual(['t1', 't2', 'd1', 'd2']);
  });

  it('keeps the whole list on the board while a later read of it is on its way', async () => {
    let release = () => {};
    let held: Promise<void> = Promise.resolve();
    let reads = 0;
    const { client } = setup(ME, {
      'GET /tasks': async () => {
        reads++;
        if (reads === 1) return { body: { tasks: TASKS, nextCursor: null } };
        if (reads === 2) return { body: { tasks: [TASKS[0]], nextCursor: 'page2' } };
        await held;
        return { body: { tasks: TASKS.slice(1), nextCursor: null } };
      },
    });
    await waitFor(() => expect(cardIn('Backlog', 'Call the printer')).not.toBeNull());
    held = new Promise<void>((resolve) => (release = resolve));
    void client.invalidateQueries({ queryKey: ['tasks'] });
    await waitFor(() => expect(reads).toBe(3));
    // The read's first page alone is not shown in place of the list.
    expect(cardIn('Backlog', 'Call the printer')).not.toBeNull();
    release();
    await waitFor(() => expect(client.isFetching({ queryKey: ['tasks'] })).toBe(0));
    expect(cardIn('Backlog', 'Call the printer')).not.toBeNull();
  });

  it('draws every card of a long column, the first ones at once and the rest in the frames after', async () => {
    const many = Array.from({ length: 130 }, (_, i) => task(`m${i}`, `Long column card ${String(i + 1).padStart(3, '0')}`, { position: i + 1 }));
    setup(ME, { 'GET /tasks': { body: { tasks: many, nextCursor: null } } });
    await waitFor(() => expect(cardIn('Backlog', 'Long column card 001')).not.toBeNull());
    await waitFor(() => expect(within(column('Backlog')).getAllByRole('listitem')).toHaveLength(130));
    expect(within(column('Backlog')).getAllByRole('listitem').at(-1)!.textContent).toBe('Long column card 130');
  });

  it('names both ways into a column\'s quick add alike: the "+" in its head and the button at its foot', async () => {
    setup();
    await waitFor(() => expect(cardIn('Backlog', 'Write the brief')).not.toBeNull());
    const adds = within(column('Backlog')).getAllByRole('button', { name: 'Add task' });
    expect(adds.map((b) => b.textContent)).toEqual(['+', 'Add task']);
  });

  it('lets a spectator look without changing anything', async () => {
    setup({ ...ME, spectator: true });
    await waitFor(() => expect(cardIn('Backlog', 'Write the brief')).not.toBeNull());
    // Neither a column's "+" nor its foot button (both "Add task").
    expect(screen.queryAllByRole('button', { name: 'Add task' })).toEqual([]);
    expect(cardIn('Backlog', 'Write the brief')!.getAttribute('draggable')).toBe('false');
    fireEvent.click(cardIn('Backlog', 'Write the brief')!);
    const dialog = await screen.findByRole('dialog', { name: 'Write the brief' });
    await within(dialog).findByText('No deliverables yet.');
    expect(within(dialog).queryAllByRole('textbox')).toEqual([]);
    expect(within(dialog).queryByRole('button', { name: 'Delete task' })).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Upload' })).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Add a comment…' })).toBeNull();
  });
});
