// The task dialog: what is typed reaches the server however the dialog is closed, quick progress steps add
// up, and a task that is not there (an old link, or deleted by someone else while open) is said to be gone.
import { describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { gotoLive, pageApi, signedInServer } from './harness';

const { server, signedIn: ada } = signedInServer();

interface TaskAnswer {
  task: { id: string; title: string; bodyMd: string | null; progress: number };
}

const newTask = async (title: string) => (await pageApi<TaskAnswer>(ada().page, 'POST', '/tasks', { title, status: 'backlog', assignees: [] })).task;
const storedTask = async (id: string) => (await pageApi<TaskAnswer>(ada().page, 'GET', '/tasks/' + encodeURIComponent(id))).task;

/** Opens the board with the task's dialog, heard live, and answers the dialog once the task shows in it. */
async function openDialog(page: Page, id: string, title: string) {
  await gotoLive(page, `${server.origin}/board?task=${encodeURIComponent(id)}`);
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.getByRole('textbox', { name: 'Title' }).waitFor();
  return dialog;
}

const taskOpen = (page: Page) => new URL(page.url()).searchParams.has('task');

describe('closing the dialog with Escape', () => {
  it.each([
    ['title', 'Title', (t: TaskAnswer['task']) => t.title],
    ['description', 'Description', (t: TaskAnswer['task']) => t.bodyMd],
  ] as const)('sends the %s typed just before', async (_name, field, read) => {
    const stamp = Date.now();
    const task = await newTask(`Order the banners ${stamp}`);
    const dialog = await openDialog(ada().page, task.id, task.title);
    const typed = `Order the banners and flags ${stamp}`;
    await dialog.getByRole('textbox', { name: field }).fill(typed);

    await ada().page.keyboard.press('Escape');

    await dialog.waitFor({ state: 'detached' });
    expect(taskOpen(ada().page)).toBe(false);
    await expect.poll(async () => read(await storedTask(task.id))).toBe(typed);
  });

  it.each([
    ['Escape', (page: Page) => page.keyboard.press('Escape')],
    ['Close', (page: Page) => page.getByRole('dialog').getByRole('button', { name: 'Close', exact: true }).click()],
    ['a click outside', (page: Page) => page.mouse.click(4, 4)],
  ] as const)('stays open after %s when the send fails, says so, and saves on retry', async (_way, close) => {
    const stamp = Date.now();
    const task = await newTask(`Print the programme ${stamp}`);
    const dialog = await openDialog(ada().page, task.id, task.title);
    const typed = `Print the final programme ${stamp}`;
    const title = dialog.getByRole('textbox', { name: 'Title' });
    await title.fill(typed);
    await server.control('/fail', { path: '/api/tasks/' + task.id, method: 'PATCH', status: 500, times: 1 });

    await close(ada().page);

    const notSaved = dialog.getByRole('alert').filter({ hasText: 'Not saved' });
    await notSaved.waitFor();
    expect(taskOpen(ada().page)).toBe(true);
    expect(await title.inputValue()).toBe(typed);
    expect((await storedTask(task.id)).title).toBe(task.title);

    await notSaved.getByRole('button', { name: 'Retry' }).click();
    await notSaved.waitFor({ state: 'detached' });
    await expect.poll(async () => (await storedTask(task.id)).title).toBe(typed);
    await close(ada().page);
    await ada().page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(taskOpen(ada().page)).toBe(false);
  });
});

describe('the progress range', () => {
  it('adds up quick steps while the answers are held back, and the server keeps the last one', async () => {
    const stamp = Date.now();
    const task = await newTask(`Count the chairs ${stamp}`);
    expect(task.progress).toBe(0);
    const dialog = await openDialog(ada().page, task.id, task.title);
    // Every progress request waits until the steps are all made.
    const sent: unknown[] = [];
    const held: Route[] = [];
    let holding = true;
    const path = '/api/tasks/' + task.id;
    await ada().page.route(
      (url) => url.pathname === path,
      (route) => {
        if (route.request().method() !== 'PATCH') return void route.continue();
        sent.push(route.request().postDataJSON());
        if (holding) held.push(route);
        else void route.continue();
      },
    );
    const slider = dialog.getByRole('slider', { name: 'Progress' });
    await slider.focus();

    for (let i = 0; i < 4; i++) await ada().page.keyboard.press('ArrowRight');

    expect(await slider.inputValue()).toBe('20');
    expect(await dialog.getByText('20%', { exact: true }).count()).toBe(1);
    await expect.poll(() => held.length).toBeGreaterThan(0);
    holding = false;
    for (const route of held.splice(0)) await route.continue();

    await expect.poll(async () => (await storedTask(task.id)).progress).toBe(20);
    await expect.poll(() => sent.length).toBe(4);
    expect(sent).toEqual([{ progress: 5 }, { progress: 10 }, { progress: 15 }, { progress: 20 }]);
    await expect.poll(() => slider.inputValue()).toBe('20');
    await ada().page.unroute((url) => url.pathname === path);
  });
});

describe('a task that is not there', () => {
  it('says so for an old link, and closes', async () => {
    await ada().page.goto(`${server.origin}/board?task=task_nosuchtask00000`);
    const dialog = ada().page.getByRole('dialog');
    await dialog.getByText('This task no longer exists', { exact: false }).waitFor();
    expect(await dialog.getByText('loading…').count()).toBe(0);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(taskOpen(ada().page)).toBe(false);
  });

  it('says so when someone deletes the task while its dialog is open', async () => {
    const task = await newTask(`Rent the projector ${Date.now()}`);
    await openDialog(ada().page, task.id, task.title);
    // Deleted elsewhere (not through this dialog): the page hears it live.
    await pageApi(ada().page, 'DELETE', '/tasks/' + encodeURIComponent(task.id));
    const gone = ada().page.getByRole('dialog').getByText('This task no longer exists', { exact: false });
    await gone.waitFor();
    expect(await ada().page.getByRole('dialog').getByRole('textbox', { name: 'Title' }).count()).toBe(0);
    await ada().page.keyboard.press('Escape');
    await gone.waitFor({ state: 'detached' });
    expect(taskOpen(ada().page)).toBe(false);
  });
});
