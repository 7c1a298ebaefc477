// The board marks the cards changed since the user's previous visit, whichever way the board is reached:
// through the sidebar, by loading its address directly, or by reloading it.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openChannel, pageApi, signedInServer } from './harness';

const { server, signedIn: ada } = signedInServer();

interface TaskAnswer {
  task: { id: string; title: string; updatedAt: string };
}

const newTask = async (title: string) => (await pageApi<TaskAnswer>(ada().page, 'POST', '/tasks', { title, status: 'backlog', assignees: [] })).task;
const backlog = (page: Page) => page.getByRole('region', { name: 'Backlog', exact: true });
const card = (page: Page, title: string) => backlog(page).getByRole('button', { name: new RegExp('^' + title) });
const freshMarks = (page: Page) => page.locator('.board').getByRole('img', { name: 'New', exact: true });

/** Stores the time of the previous visit to the board, as the sidebar keeps it. */
async function setLastVisit(page: Page, ms: number) {
  const { workspaceId } = await pageApi<{ workspaceId: string }>(page, 'GET', '/me');
  await page.evaluate(({ key, ms }) => localStorage.setItem(key, String(ms)), { key: 'tw:boardLastSeen:' + workspaceId, ms });
}

describe('cards changed since the last visit', () => {
  it.each([
    ['through the sidebar', async (page: Page) => {
      await page.getByRole('link', { name: /^Board/ }).click();
    }],
    ['by loading its address', async (page: Page) => {
      await page.goto(server.origin + '/board');
    }],
    ['by reloading it', async (page: Page) => {
      await page.reload();
    }],
  ] as const)('are marked when the board is reached %s', async (way, reach) => {
    // Where the user is before: in a channel, except for a reload of the board itself.
    if (way === 'by reloading it') {
      await ada().page.goto(server.origin + '/board');
      await backlog(ada().page).waitFor();
    } else {
      await ada().page.goto(server.origin + '/');
      await openChannel(ada().page, 'general');
    }
    const stamp = Date.now();
    const seen = await newTask(`Seen before ${stamp}`);
    const lastVisit = Date.parse(seen.updatedAt);
    // The server and this test read the same clock: the second card is made a moment after the first.
    await expect.poll(() => Date.now()).toBeGreaterThan(lastVisit);
    const changed = await newTask(`Changed since ${stamp}`);
    expect(Date.parse(changed.updatedAt)).toBeGreaterThan(lastVisit);
    // On the board, the sidebar moves the stored time on as the new cards arrive: the previous visit's
    // time is stored after that.
    if (way === 'by reloading it') await card(ada().page, changed.title).waitFor();
    await setLastVisit(ada().page, lastVisit);

    await reach(ada().page);

    await card(ada().page, changed.title).waitFor();
    await card(ada().page, seen.title).waitFor();
    await expect.poll(() => card(ada().page, changed.title).getByRole('img', { name: 'New', exact: true }).count()).toBe(1);
    expect(await card(ada().page, seen.title).getByRole('img', { name: 'New', exact: true }).count()).toBe(0);
    // Nothing else changed since then.
    expect(await freshMarks(ada().page).count()).toBe(1);
  });
});
