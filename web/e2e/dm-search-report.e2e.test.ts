// A direct conversation in real browsers: a search hit in it opens the
// conversation at that message, marked, even far above the newest ones; and a
// message of the other member there can be reported to the team's admins.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openSignedIn, pageApi, TestServer } from './harness';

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

describe('a direct conversation opened from search', () => {
  it('jumps to the matching message, and a message there can be reported', async () => {
    const stamp = Date.now();
    const adaMe = await pageApi<{ memberId: string }>(ada.page, 'GET', '/me');
    const brunoMe = await pageApi<{ memberId: string }>(bruno.page, 'GET', '/me');
    const { id } = await pageApi<{ id: string }>(bruno.page, 'POST', '/conversations', { kind: 'dm', memberIds: [adaMe.memberId] });
    const word = 'quokkaline' + (stamp % 100000);
    let target = '';
    for (let i = 1; i <= 60; i++) {
      const body = i === 2 ? `The ${word} numbers are in` : `Direct note ${String(i).padStart(2, '0')}`;
      const sent = await pageApi<{ message: { id: string } }>(bruno.page, 'POST', `/conversations/${id}/messages`, {
        bodyMd: body,
        parentId: null,
        attachments: [],
        clientMessageId: `m_dmsr${stamp}x${i}`,
      });
      if (i === 2) target = sent.message.id;
    }

    const page = ada.page;
    const box = page.getByRole('combobox', { name: 'Search messages… (Ctrl+K)' });
    await box.fill(word);
    const hit = page.getByRole('listbox', { name: 'Search results' }).getByRole('option').filter({ hasText: word });
    await expect.poll(() => hit.count(), { timeout: 15_000 }).toBe(1);
    expect(await hit.textContent()).toContain('Direct message');
    await hit.click();

    // The address loses its "?m=" once the message is open.
    await page.waitForURL(new RegExp(`/d/${brunoMe.memberId}$`), { timeout: 15_000 });
    const main = page.getByRole('region', { name: 'Bruno Silva' });
    const row = main.locator(`[data-message-id="${target}"]`);
    await row.waitFor({ timeout: 15_000 });
    await expect.poll(() => row.getAttribute('class'), { timeout: 15_000 }).toContain('highlight');
    const list = main.getByRole('log', { name: 'Messages' });
    await expect
      .poll(async () => {
        const l = await list.boundingBox();
        const r = await row.boundingBox();
        return !!l && !!r && r.y >= l.y - 1 && r.y + Math.min(r.height, 20) <= l.y + l.height + 1;
      }, { timeout: 15_000 })
      .toBe(true);

    // Report that message from its hover bar.
    await row.hover();
    await row.getByRole('button', { name: 'Report this message' }).click();
    const dialog = page.getByRole('dialog', { name: "Report Bruno Silva's message" });
    await dialog.getByRole('radio', { name: 'Harassment or bullying' }).check();
    await dialog.getByRole('textbox').fill('  keeps pinging at night  ');
    await dialog.getByRole('button', { name: 'Send report' }).click();
    await dialog.getByText('Report sent').waitFor({ timeout: 15_000 });
    await dialog.getByRole('button', { name: 'Close' }).click();

    const open = await pageApi<{ reports: { targetKind: string; reason: string; note: string; snapshot: { text?: string } }[] }>(
      page,
      'GET',
      '/reports?status=open&limit=50',
    );
    const mine = open.reports.filter((r) => r.targetKind === 'message' && r.snapshot?.text?.includes(word));
    expect(mine).toHaveLength(1);
    expect(mine[0]).toMatchObject({ reason: 'harassment', note: 'keeps pinging at night' });
  });
});
