// Approvals decided by one person leave everyone's list and inbox; a bot's budget is kept by the server.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSignedIn, TestServer } from './harness';

const server = new TestServer();
beforeAll(() => server.start(), 90_000);
afterAll(() => server.dispose());

describe('approvals and bots in the browser', () => {
  it('a decision by one user removes the request for another, and the sidebar count follows', async () => {
    const ada = await openSignedIn(server.origin);
    const bruno = await openSignedIn(server.origin, 'bruno@example.com');
    try {
      const needsYou = bruno.page.getByRole('link', { name: /^Needs you/ });
      await bruno.page.goto(server.origin + '/approvals');
      const request = bruno.page.getByRole('listitem').filter({ hasText: 'Publish the spring release notes' });
      await request.waitFor();
      // The sidebar's counter loads once the first screen is painted, so it may come after the list.
      const count = async () => Number(((await needsYou.textContent()) ?? '').replace(/\D/g, '') || 0);
      await expect.poll(count).toBeGreaterThan(0);
      const before = await count();

      await ada.page.goto(server.origin + '/approvals');
      const mine = ada.page.getByRole('listitem').filter({ hasText: 'Publish the spring release notes' });
      await mine.getByRole('textbox', { name: 'Decision note' }).fill('Go ahead.');
      await mine.getByRole('button', { name: 'Approve' }).click();
      await mine.waitFor({ state: 'detached' });

      await request.waitFor({ state: 'detached' });
      await bruno.page.waitForFunction(
        ({ was }) => {
          const link = [...document.querySelectorAll('a')].find((a) => /^Needs you/.test(a.textContent ?? ''));
          return Number((link?.textContent ?? '').replace(/\D/g, '') || 0) === was - 1;
        },
        { was: before },
        { timeout: 15_000 },
      );
      // The credential request offers no approval to anyone.
      const secret = bruno.page.getByRole('listitem').filter({ hasText: 'Store the API key for the deploy' });
      await secret.getByRole('button', { name: 'Deny' }).waitFor();
      expect(await secret.getByRole('button', { name: 'Approve' }).count()).toBe(0);
    } finally {
      await ada.close();
      await bruno.close();
    }
  }, 90_000);

  it("a bot's budget change is kept across a reload", async () => {
    const ada = await openSignedIn(server.origin);
    try {
      await ada.page.goto(server.origin + '/bots');
      const card = ada.page.getByRole('article', { name: 'Quill' });
      await card.getByRole('button', { name: 'Settings' }).click();
      await card.getByRole('textbox', { name: 'Monthly budget' }).fill('$ 42.5');
      await card.getByRole('button', { name: 'Save' }).click();
      await card.getByText('$42.50 / month').waitFor();
      await ada.page.reload();
      await ada.page.getByRole('article', { name: 'Quill' }).getByText('$42.50 / month').waitFor();
    } finally {
      await ada.close();
    }
  }, 90_000);
});
