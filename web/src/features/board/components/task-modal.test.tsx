import { QueryClient } from '@tanstack/react-query';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../../tests/fakes/server-stub';
import { taskKey } from '../api/task-queries';
import { applyBoardEvent } from '../live/board-live';
import type { Task, TaskDetail } from '../../../../../protocol/src/tasks';
import { FileOpenerContext } from './file-opener';
import { TaskModal } from './task-modal';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../../shared/i18n/language-state';
import { loadLocale } from '../../../shared/i18n/load-locale';
import { renderWithProviders, testQueryClient } from '../../../../tests/render';

const ID = 'task a/1';
const PATH = '/tasks/task%20a%2F1';

const task: Task = {
  id: ID,
  title: 'Ship the landing page',
  bodyMd: 'First draft',
  status: 'in_progress',
  position: 1,
  createdAt: '2025-03-01T10:00:00Z',
  updatedAt: '2025-03-02T10:00:00Z',
  parentId: null,
  goalId: null,
  assignees: ['M2'],
  labels: ['web'],
  progress: 40,
  dueAt: '2025-03-20T00:00:00.000Z',
  blockedBy: [],
  verification: { verdict: 'pass', score: 0.91, rationale: 'All checks green' },
  subtaskCount: 1,
  commentCount: 0,
  linkCount: 0,
};

const detail: TaskDetail = {
  task,
  subtasks: [{ ...task, id: 'task_sub', title: 'Write copy', status: 'done', parentId: ID }],
  comments: [],
  links: [],
  activity: [{ id: 'a1', kind: 'status_changed', payload: { to: 'in_progress' }, ts: '2025-03-02T10:00:00Z', actorMemberId: 'M2' }],
};

const members = {
  humans: [
    { memberId: 'M1', id: 'U1', kind: 'user', name: 'Ada', handle: 'ada' },
    { memberId: 'M2', id: 'U2', kind: 'user', name: 'Bruno', handle: 'bruno' },
  ],
  agents: [{ memberId: 'M9', agentId: 'A9', kind: 'agent', name: 'Helper', handle: 'helper' }],
};

const artifacts = [
  { id: 'art1', name: 'hero.png', contentType: 'image/png', size: 2048, version: 2, createdBy: 'M1', createdByHandle: 'ada', url: '/api/tasks/x/artifacts/art1/file' },
];

function setup(routes: Parameters<typeof stubServer>[0] = {}) {
  const server = stubServer({
    [`GET ${PATH}`]: { body: detail },
    [`GET ${PATH}/artifacts`]: { body: { artifacts } },
    'GET /members': { body: members },
    ...routes,
  });
  const client = testQueryClient();
  client.setQueryData(['me'], ME);
  const openFile = vi.fn();
  const onClose = vi.fn();
  renderWithProviders(
    <FileOpenerContext.Provider value={openFile}>
      <TaskModal taskId={ID} onClose={onClose} />
    </FileOpenerContext.Provider>,
    { client },
  );
  return { ...server, client, openFile, onClose };
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the task dialog', () => {
  // A label and its value are one text, so each language puts its own colon between them.
  it.each([
    ['en', 'Status: In progress', '@bruno changed the status to in_progress'],
    ['fr', 'Statut : En cours', '@bruno a passé le statut à in_progress'],
    ['ja', 'ステータス：進行中', '@bruno さんがステータスを in_progress に変更しました'],
  ] as const)('in %s titles the status menu %j and words the activity as one sentence', async (lang, title, activity) => {
    setLanguagePreference(lang);
    await loadLocale(lang);
    try {
      setup();
      const dialog = await screen.findByRole('dialog', { name: 'Ship the landing page' });
      expect(within(dialog).getByTitle(title)).toBeTruthy();
      expect(dialog.textContent).toContain(activity);
    } finally {
      localStorage.clear();
      resetLanguageStateForTesting();
    }
  });

  it('shows every section of the task', async () => {
    setup();
    const dialog = await screen.findByRole('dialog', { name: 'Ship the landing page' });
    expect(within(dialog).getByRole('textbox', { name: 'Title' })).toHaveProperty('value', 'Ship the landing page');
    expect(within(dialog).getByRole('textbox', { name: 'Description' })).toHaveProperty('value', 'First draft');
    const subtasks = within(dialog).getByRole('region', { name: 'Subtasks' });
    expect(subtasks.textContent).toContain('1/1');
    expect(within(subtasks).getByRole('checkbox', { name: 'Write copy' })).toHaveProperty('checked', true);
    expect(within(dialog).getByRole('region', { name: 'Activity' }).textContent).toContain('@bruno changed the status to in_progress');
    expect(within(dialog).getByRole('group', { name: 'Assignees' }).textContent).toContain('bruno');
    expect(within(dialog).getByRole('group', { name: 'Labels' }).textContent).toContain('web');
    expect(within(dialog).getByLabelText('Due date')).toHaveProperty('value', '2025-03-20');
    expect(within(dialog).getByRole('slider', { name: 'Progress' })).toHaveProperty('value', '40');
    expect(within(dialog).getByText('Verified · 0.91')).toBeTruthy();
    expect(within(dialog).getByRole('group', { name: 'Linked tasks' }).textContent).toContain('No links yet.');
    expect(within(dialog).getByRole('button', { name: 'Delete task' })).toBeTruthy();
    const deliverables = within(dialog).getByRole('region', { name: 'Deliverables' });
    await within(deliverables).findByRole('button', { name: 'hero.png' });
    expect(deliverables.textContent).toContain('v2');
    expect(deliverables.textContent).toContain('2 KB');
  });

  it('opens a deliverable in the viewer at the address the server gave', async () => {
    const { openFile } = setup();
    fireEvent.click(await screen.findByRole('button', { name: 'hero.png' }));
    const file = { key: 'art1', name: 'hero.png', contentType: 'image/png', size: 2048, url: '/api/tasks/x/artifacts/art1/file' };
    expect(openFile).toHaveBeenCalledWith(file, [file]);
  });

  it('shows deliverables uploaded or deleted elsewhere while it is open, each once', async () => {
    const { client, openFile } = setup();
    const deliverables = await screen.findByRole('region', { name: 'Deliverables' });
    await within(deliverables).findByRole('button', { name: 'hero.png' });
    const report = { ...artifacts[0]!, id: 'art2', name: 'report.pdf', contentType: 'application/pdf', size: 300, version: 1, createdBy: 'M2', createdByHandle: 'bruno', url: '/api/tasks/x/artifacts/art2/file' };
    const uploaded = { type: 'task.updated', taskId: ID, task, artifacts: [...artifacts, report] };
    act(() => applyBoardEvent(client, uploaded));
    act(() => applyBoardEvent(client, uploaded));
    await within(deliverables).findByRole('button', { name: 'report.pdf' });
    expect(within(deliverables).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      expect.stringContaining('hero.png'),
      'report.pdf 300 B · @bruno',
    ]);
    // Someone else's deliverable opens in the viewer with the whole list beside it, but is not ours to delete.
    expect(within(deliverables).queryByRole('button', { name: 'Delete deliverable report.pdf' })).toBeNull();
    fireEvent.click(within(deliverables).getByRole('button', { name: 'report.pdf' }));
    expect(openFile).toHaveBeenCalledWith(expect.objectContaining({ key: 'art2', url: report.url }), [
      expect.objectContaining({ key: 'art1' }),
      expect.objectContaining({ key: 'art2' }),
    ]);
    act(() => applyBoardEvent(client, { type: 'task.updated', taskId: ID, task, artifacts: [report] }));
    await waitFor(() => expect(within(deliverables).queryByRole('button', { name: 'hero.png' })).toBeNull());
    expect(within(deliverables).getAllByRole('listitem')).toHaveLength(1);
  });

  it('keeps a title whose save failed, says so, and saves it on retry', async () => {
    let fail = true;
    const { requests } = setup({
      [`PATCH ${PATH}`]: () => (fail ? { status: 500, body: { error: 'boom' } } : { body: { task } }),
    });
    const title = await screen.findByRole('textbox', { name: 'Title' });
    fireEvent.change(title, { target: { value: 'Ship the v2 page' } });
    fireEvent.blur(title);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Not saved');
    expect(title).toHaveProperty('value', 'Ship the v2 page');
    fail = false;
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(requests.filter((r) => r.method === 'PATCH').map((r) => r.body)).toEqual([{ title: 'Ship the v2 page' }, { title: 'Ship the v2 page' }]);
    expect(title).toHaveProperty('value', 'Ship the v2 page');
  });

  it('sends a title typed before a close once, stays open when it fails, and closes when asked again', async () => {
    const { requests, onClose } = setup({ [`PATCH ${PATH}`]: { status: 500, body: { error: 'boom' } } });
    const title = await screen.findByRole('textbox', { name: 'Title' });
    title.focus();
    fireEvent.change(title, { target: { value: 'Ship the v3 page' } });
    fireEvent.keyDown(title, { key: 'Escape' });
    await screen.findByRole('alert');
    expect(onClose).not.toHaveBeenCalled();
    expect(title).toHaveProperty('value', 'Ship the v3 page');
    fireEvent.keyDown(title, { key: 'Escape' });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(requests.filter((r) => r.method === 'PATCH').map((r) => r.body)).toEqual([{ title: 'Ship the v3 page' }]);
  });

  it.each([
    [
      'an edit is refused',
      () => {
        const title = screen.getByRole('textbox', { name: 'Title' });
        fireEvent.change(title, { target: { value: 'Ship it anyway' } });
        fireEvent.blur(title);
      },
    ],
    ['its deletion is heard', (client: QueryClient) => applyBoardEvent(client, { type: 'task.deleted', taskId: ID })],
  ] as const)('says the task is gone once %s, and closes', async (_name, cause) => {
    let deleted = false;
    const { client, onClose } = setup({
      [`GET ${PATH}`]: () => (deleted ? { status: 404, body: { error: 'not_found' } } : { body: detail }),
      [`PATCH ${PATH}`]: { status: 404, body: { error: 'not_found' } },
    });
    await screen.findByRole('textbox', { name: 'Title' });
    deleted = true;
    act(() => cause(client));
    const gone = await screen.findByText('This task no longer exists. It may have been deleted.');
    expect(screen.queryByRole('textbox', { name: 'Title' })).toBeNull();
    fireEvent.click(within(gone.parentElement!).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it('ignores an empty label and sends a new one with the others', async () => {
    const { requests } = setup({ [`PUT ${PATH}/labels`]: { body: { task } } });
    const input = await screen.findByRole('textbox', { name: '+ label' });
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.change(input, { target: { value: ' launch ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(requests.some((r) => r.method === 'PUT')).toBe(true));
    expect(requests.filter((r) => r.method === 'PUT')).toEqual([{ method: 'PUT', path: `${PATH}/labels`, body: { labels: ['web', 'launch'] } }]);
  });

  it('posts a comment with a picked mention on Ctrl+Enter and shows it once, event or not', async () => {
    const posted = { id: 'c1', memberId: 'M1', bodyMd: 'thanks @bruno', ts: '2025-03-03T10:00:00Z', attachmentsJson: [] };
    const { requests, client } = setup({ [`POST ${PATH}/comments`]: { status: 201, body: { comment: posted } } });
    fireEvent.click(await screen.findByRole('button', { name: 'Add a comment…' }));
    const box = screen.getByRole('combobox', { name: 'Comment' }) as HTMLTextAreaElement;
    await waitFor(() => expect(client.getQueryData(['members'])).toBeTruthy());
    fireEvent.change(box, { target: { value: 'thanks @br', selectionStart: 10 } });
    const menu = screen.getByRole('listbox', { name: 'Mention suggestions' });
    expect(within(menu).getAllByRole('option').map((o) => o.textContent)).toEqual(['@bruno Bruno']);
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(box.value).toBe('thanks @bruno ');
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    const comments = screen.getByRole('region', { name: 'Comments' });
    await within(comments).findByText('@bruno');
    expect(requests.find((r) => r.method === 'POST')!.body).toEqual({ bodyMd: 'thanks @bruno', mentions: ['M2'] });
    act(() => applyBoardEvent(client, { type: 'task.comment.new', taskId: ID, comment: posted }));
    expect(client.getQueryData<TaskDetail>(taskKey(ID))!.comments).toHaveLength(1);
    expect(within(comments).getAllByRole('listitem')).toHaveLength(1);
  });
});
