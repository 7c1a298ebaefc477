// The board and goals for two people at once: Ada and Bruno both have the board open, and what one does
// reaches the other live.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { gotoLive, openBrowser, openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  bruno = await openSignedIn(server.origin, 'bruno@example.com');
});

afterAll(async () => {
  await ada?.close();
  await bruno?.close();
  await server.dispose();
});

const column = (page: Page, title: string) => page.getByRole('region', { name: title, exact: true });
// A card's name is its whole face, beginning with its title.
const card = (page: Page, stage: string, title: string) =>
  column(page, stage).getByRole('button', { name: new RegExp('^' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')) });

/** Opens the board, heard live from then on (see `gotoLive`). */
async function openBoard(page: Page) {
  await gotoLive(page, server.origin + '/board');
  await column(page, 'Backlog').waitFor();
}

describe('the board for two people', () => {
  const stamp = Date.now();
  const title = `Draft the launch note ${stamp}`;

  it('shows a card made by quick add to both', async () => {
    await openBoard(ada.page);
    await openBoard(bruno.page);
    // The column's "+" in its heading (its foot's button bears the same name).
    await column(ada.page, 'Backlog').getByRole('button', { name: 'Add task', exact: true }).first().click();
    const input = column(ada.page, 'Backlog').getByRole('textbox', { name: 'Task title…' });
    await input.fill(title);
    await input.press('Enter');
    await card(ada.page, 'Backlog', title).waitFor({ timeout: 15_000 });
    await card(bruno.page, 'Backlog', title).waitFor({ timeout: 15_000 });
    expect(await card(ada.page, 'Backlog', title).count()).toBe(1);
    expect(await card(bruno.page, 'Backlog', title).count()).toBe(1);
  });

  it('shows a comment once to both', async () => {
    await card(bruno.page, 'Backlog', title).click();
    const bDialog = bruno.page.getByRole('dialog', { name: title });
    await bDialog.getByRole('region', { name: 'Comments' }).waitFor();
    await card(ada.page, 'Backlog', title).click();
    const aDialog = ada.page.getByRole('dialog', { name: title });
    await aDialog.getByRole('button', { name: 'Add a comment…' }).click();
    const text = `Looks good ${stamp}`;
    const box = aDialog.getByRole('combobox', { name: 'Comment' });
    await box.fill(text);
    await box.press('Control+Enter');
    // Saving closes the composer (until then its box holds the same text as the comment).
    await box.waitFor({ state: 'hidden', timeout: 15_000 });
    const aComments = aDialog.getByRole('region', { name: 'Comments' });
    const bComments = bDialog.getByRole('region', { name: 'Comments' });
    await aComments.getByText(text).waitFor({ timeout: 15_000 });
    await bComments.getByText(text).waitFor({ timeout: 15_000 });
    // Ada's dialog took both the answer and the live event: the comment is there once.
    expect(await aComments.getByText(text).count()).toBe(1);
    expect(await bComments.getByText(text).count()).toBe(1);
    expect(bruno.page.url()).toContain('task=');
  });
});

describe('deliverables for two people', () => {
  it("opens a deliverable uploaded by one in the other's file viewer, and takes it away when its creator deletes it", async () => {
    const stamp = Date.now();
    const title = `Collect the venue quotes ${stamp}`;
    const name = `quotes-${stamp}.txt`;
    const contents = `Hall A: 1200\nHall B: 950\n(${stamp})`;
    const { task } = await pageApi<{ task: { id: string } }>(ada.page, 'POST', '/tasks', { title, status: 'backlog', assignees: [] });
    const address = `${server.origin}/board?task=${encodeURIComponent(task.id)}`;
    // Bruno, and a second tab of Ada's, have the task open with its (empty) list of deliverables read.
    const adaTab = await ada.context.newPage();
    const watchers = [bruno.page, adaTab];
    for (const page of watchers) {
      await gotoLive(page, address);
      await page.getByRole('dialog', { name: title }).getByRole('region', { name: 'Deliverables' }).getByText('No deliverables yet.', { exact: false }).waitFor();
    }
    await ada.page.goto(address);
    const aDeliverables = ada.page.getByRole('dialog', { name: title }).getByRole('region', { name: 'Deliverables' });
    await aDeliverables.getByText('No deliverables yet.', { exact: false }).waitFor();

    await aDeliverables.getByTestId('deliverable-file').setInputFiles({ name, mimeType: 'text/plain', buffer: Buffer.from(contents) });

    await aDeliverables.getByRole('button', { name, exact: true }).waitFor({ timeout: 15_000 });
    for (const page of watchers) {
      const list = page.getByRole('dialog', { name: title }).getByRole('region', { name: 'Deliverables' });
      await list.getByRole('button', { name, exact: true }).waitFor({ timeout: 15_000 });
      expect(await list.getByRole('listitem').count()).toBe(1);
    }
    const bDeliverables = bruno.page.getByRole('dialog', { name: title }).getByRole('region', { name: 'Deliverables' });
    expect(await bDeliverables.getByRole('listitem').textContent()).toContain('@ada');
    // Only its creator may delete it.
    expect(await bDeliverables.getByRole('button', { name: `Delete deliverable ${name}` }).count()).toBe(0);

    // Bruno opens it: the viewer reads the file at the address the server gave, with his own session.
    await bDeliverables.getByRole('button', { name, exact: true }).click();
    const viewer = bruno.page.getByRole('dialog', { name });
    await viewer.locator('pre').filter({ hasText: `(${stamp})` }).waitFor({ timeout: 15_000 });
    expect(await viewer.locator('pre').textContent()).toBe(contents);
    await viewer.getByRole('button', { name: 'Close (Esc)' }).click();
    await viewer.waitFor({ state: 'detached' });

    ada.page.once('dialog', (d) => void d.accept());
    await aDeliverables.getByRole('button', { name: `Delete deliverable ${name}` }).click();
    for (const page of [ada.page, ...watchers]) {
      await page.getByRole('dialog', { name: title }).getByRole('region', { name: 'Deliverables' }).getByText('No deliverables yet.', { exact: false }).waitFor({ timeout: 15_000 });
    }
    await adaTab.close();
  });
});

/**
 * Drags with the mouse: the drag starts with a small move over the source, before anything scrolls, so the card under
 * the pointer is the one dragged (a drag that first scrolls to the target would pick up whatever card then lies under
 * the old pointer position).
 */
async function dragCard(page: Page, source: Locator, target: Locator) {
  await source.scrollIntoViewIfNeeded();
  const from = (await source.boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + from.height / 2 + 8, { steps: 4 });
  await target.scrollIntoViewIfNeeded();
  const to = (await target.boundingBox())!;
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
  await page.mouse.up();
}

/** The ids named by the task PATCH requests the page sends from now on. */
function patchedIds(page: Page): string[] {
  const ids: string[] = [];
  page.on('request', (req) => {
    const m = /\/api\/tasks\/([^/?]+)$/.exec(new URL(req.url()).pathname);
    if (req.method() === 'PATCH' && m) ids.push(decodeURIComponent(m[1]!));
  });
  return ids;
}

describe('dragging a card', () => {
  const newCard = async (title: string) =>
    (await pageApi<{ task: { id: string } }>(ada.page, 'POST', '/tasks', { title, status: 'backlog', assignees: [] })).task.id;
  const heading = (page: Page, stage: string) => column(page, stage).getByRole('heading', { name: stage, exact: true });

  it('moves the card to the column it is dropped on, for both, and the move survives a reload', async () => {
    const title = `Check the press kit ${Date.now()}`;
    const id = await newCard(title);
    await openBoard(ada.page);
    await openBoard(bruno.page);
    await card(ada.page, 'Backlog', title).waitFor({ timeout: 15_000 });
    const patched = patchedIds(ada.page);

    await dragCard(ada.page, card(ada.page, 'Backlog', title), heading(ada.page, 'Review'));

    for (const page of [ada.page, bruno.page]) {
      await card(page, 'Review', title).waitFor({ timeout: 15_000 });
      expect(await card(page, 'Backlog', title).count()).toBe(0);
    }
    expect(patched).toEqual([id]);
    await ada.page.reload();
    await card(ada.page, 'Review', title).waitFor({ timeout: 15_000 });
    expect(await card(ada.page, 'Backlog', title).count()).toBe(0);
  });

  it('puts the card back and says so when the move fails', async () => {
    const title = `Book the venue ${Date.now()}`;
    const id = await newCard(title);
    await openBoard(ada.page);
    await openBoard(bruno.page);
    await card(ada.page, 'Backlog', title).waitFor({ timeout: 15_000 });
    await server.control('/fail', { path: '/api/tasks/' + id, method: 'PATCH', status: 500, times: 1 });
    const alerted = new Promise<string>((resolve) =>
      ada.page.once('dialog', (dialog) => {
        resolve(dialog.message());
        void dialog.accept();
      }),
    );

    await dragCard(ada.page, card(ada.page, 'Backlog', title), heading(ada.page, 'Blocked'));

    expect(await alerted).toMatch(/^Move failed: /);
    await card(ada.page, 'Backlog', title).waitFor({ timeout: 15_000 });
    expect(await card(ada.page, 'Blocked', title).count()).toBe(0);
    const { task } = await pageApi<{ task: { status: string } }>(ada.page, 'GET', '/tasks/' + encodeURIComponent(id));
    expect(task.status).toBe('backlog');
    expect(await card(bruno.page, 'Backlog', title).count()).toBe(1);
  });
});

describe('goals', () => {
  it('fills a goal\'s bar when its task is done', async () => {
    const goalTitle = `Welcome guide ${Date.now()}`;
    // Both pages hear the goal and its task live: a change made before a page's realtime connection is
    // up, after its list was read, would reach that page only with its next read.
    await gotoLive(ada.page, server.origin + '/goals');
    await gotoLive(bruno.page, server.origin + '/goals');
    await ada.page.getByRole('button', { name: 'New goal' }).click();
    await ada.page.getByRole('textbox', { name: 'Objective' }).fill(goalTitle);
    await ada.page.getByRole('button', { name: 'Create goal' }).click();
    const aRow = ada.page.getByRole('listitem').filter({ hasText: goalTitle });
    const bRow = bruno.page.getByRole('listitem').filter({ hasText: goalTitle });
    await aRow.waitFor({ timeout: 15_000 });
    await bRow.waitFor({ timeout: 15_000 });

    const { goals } = await pageApi<{ goals: { id: string; title: string }[] }>(ada.page, 'GET', '/goals');
    const goal = goals.find((g) => g.title === goalTitle)!;
    const { task } = await pageApi<{ task: { id: string } }>(ada.page, 'POST', '/tasks', { title: 'Outline the guide', status: 'backlog', goalId: goal.id });
    await aRow.getByText('0/1 tasks done', { exact: false }).waitFor({ timeout: 15_000 });
    await pageApi(ada.page, 'PATCH', '/tasks/' + encodeURIComponent(task.id), { status: 'done' });
    for (const row of [aRow, bRow]) {
      await row.getByText('1/1 tasks done', { exact: false }).waitFor({ timeout: 15_000 });
      expect(await row.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    }
  });
});
