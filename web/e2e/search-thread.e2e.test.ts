// Search in a real browser: a match that is a reply inside a thread opens its
// channel with the thread pane on that reply, scrolled to it and marked, even
// when the reply sits far above the newest ones.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await signInByPassword(page, server.origin);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

describe('search into a thread', () => {
  it('opens the thread pane at the matching reply', async () => {
    const stamp = Date.now();
    const name = 'orbits-' + stamp;
    const { id } = await pageApi<{ id: string }>(page, 'POST', '/conversations', { kind: 'channel', name });
    const post = (bodyMd: string, parentId: string | null, n: number) =>
      pageApi<{ message: { id: string } }>(page, 'POST', `/conversations/${id}/messages`, {
        bodyMd,
        parentId,
        attachments: [],
        clientMessageId: `m_srch${stamp}x${n}`,
      });
    const root = (await post('Telemetry review thread', null, 0)).message;
    // The reply to find comes early; many later replies push it out of the first view.
    const word = 'zanzibarite' + (stamp % 100000);
    let target = '';
    for (let i = 1; i <= 45; i++) {
      const body = i === 3 ? `Found the ${word} spike in the logs` : `Reply number ${String(i).padStart(2, '0')}`;
      const sent = (await post(body, root.id, i)).message;
      if (i === 3) target = sent.id;
    }
    for (let i = 1; i <= 5; i++) await post(`Channel chatter ${i}`, null, 100 + i);

    // Start somewhere else: the search must bring the channel up itself.
    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# random/ }).click();
    await page.getByRole('heading', { name: '#random' }).waitFor();
    expect(await page.getByRole('complementary', { name: 'Thread' }).count()).toBe(0);

    const box = page.getByRole('combobox', { name: 'Search messages… (Ctrl+K)' });
    await box.fill(word);
    const results = page.getByRole('listbox', { name: 'Search results' });
    const hit = results.getByRole('option').filter({ hasText: word });
    await expect.poll(() => hit.count(), { timeout: 15_000 }).toBe(1);
    expect(await hit.textContent()).toContain('#' + name);
    await hit.click();

    await page.waitForURL(new RegExp(`/c/${id}$`), { timeout: 15_000 });
    await page.getByRole('heading', { name: '#' + name }).waitFor();
    const pane = page.getByRole('complementary', { name: 'Thread' });
    await pane.waitFor({ timeout: 15_000 });
    // The pane is the thread of that root, showing the reply and marking it.
    await pane.getByText('Telemetry review thread').first().waitFor({ timeout: 15_000 });
    const reply = pane.locator(`[data-message-id="${target}"]`);
    await reply.waitFor({ timeout: 15_000 });
    await expect.poll(() => reply.getAttribute('class'), { timeout: 15_000 }).toContain('highlight');
    expect(await reply.textContent()).toContain(word);
    // Scrolled to it: the reply is inside the pane's visible list.
    const list = pane.getByRole('log', { name: 'Messages' });
    await expect
      .poll(async () => {
        const l = await list.boundingBox();
        const r = await reply.boundingBox();
        return !!l && !!r && r.y >= l.y - 1 && r.y + Math.min(r.height, 20) <= l.y + l.height + 1;
      }, { timeout: 15_000 })
      .toBe(true);
    // The main list is the channel's, not the thread's replies.
    const main = page.getByRole('region', { name: '#' + name });
    await main.getByText('Channel chatter 5').waitFor();
    expect(await main.getByRole('log', { name: 'Messages' }).first().getByText(word).count()).toBe(0);
  });
});
