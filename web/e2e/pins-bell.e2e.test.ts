// Pins and the notification bell across two browsers: a pin Ada sets shows
// for Bruno on the message and in the channel's pinned list, and so does
// taking it off; a mention of Bruno raises his bell, the drawer shows it, and
// opening it leads to the conversation and clears the count.
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { afterFrames, openBrowser, openChannel, openSignedIn, pageApi, sendFromComposer, TestServer } from './harness';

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

const say = (p: Page, channel: string, text: string) => sendFromComposer(p.getByRole('region', { name: '#' + channel }), text);

describe('pins and the bell between two browsers', () => {
  it('a pin and an unpin reach the other user', async () => {
    await openChannel(ada.page, 'engineering');
    const bMain = await openChannel(bruno.page, 'engineering');
    const text = `Release branch cut at 14:00 ${Date.now()}`;
    const aRow = await say(ada.page, 'engineering', text);
    const bRow = bMain.getByRole('article').filter({ hasText: text });
    await bRow.waitFor({ timeout: 15_000 });
    const pinsButton = (main: typeof bMain) => main.getByRole('button', { name: /^Pinned messages \(\d+\)$/ });
    // The channel's pins before, from the server: the demo's history may have pinned some already, and the
    // header's count shows only once the page has loaded them.
    const channelId = new URL(bruno.page.url()).pathname.split('/')[2]!;
    const before = (await pageApi<{ pins: unknown[] }>(bruno.page, 'GET', `/conversations/${channelId}/pins`)).pins.length;

    await aRow.hover();
    await aRow.getByRole('button', { name: 'Pin to channel' }).click();
    await aRow.getByTitle('Pinned message').waitFor({ timeout: 15_000 });

    // Bruno: the mark on the message and the header's count, live.
    await bRow.getByTitle('Pinned message').waitFor({ timeout: 15_000 });
    await expect.poll(() => pinsButton(bMain).getAttribute('aria-label'), { timeout: 15_000 }).toBe(`Pinned messages (${before + 1})`);
    await pinsButton(bMain).click();
    const dialog = bruno.page.getByRole('dialog', { name: 'Pinned messages' });
    await dialog.waitFor();
    await dialog.getByText(text).waitFor({ timeout: 15_000 });
    await bruno.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // Taken off again by Ada: gone for Bruno too.
    await aRow.hover();
    await aRow.getByRole('button', { name: 'Unpin from channel' }).click();
    await expect.poll(() => bRow.getByTitle('Pinned message').count(), { timeout: 15_000 }).toBe(0);
    if (before === 0) await expect.poll(() => pinsButton(bMain).count(), { timeout: 15_000 }).toBe(0);
    else await expect.poll(() => pinsButton(bMain).getAttribute('aria-label'), { timeout: 15_000 }).toBe(`Pinned messages (${before})`);
    // The author's screen hears of the unpin by the same announcement as Bruno's, on its own connection: it
    // may take its frame a little after his, and is read until it has.
    await expect.poll(() => aRow.getByTitle('Pinned message').count(), { timeout: 15_000 }).toBe(0);
  });

  it("an unpin made while the author's list is being brought up to date is not undone by that update", async () => {
    await openChannel(ada.page, 'engineering');
    const channelId = new URL(ada.page.url()).pathname.split('/')[2]!;
    const text = `Freeze starts Friday ${Date.now()}`;
    const aRow = await say(ada.page, 'engineering', text);
    await aRow.hover();
    await aRow.getByRole('button', { name: 'Pin to channel' }).click();
    await aRow.getByTitle('Pinned message').waitFor({ timeout: 15_000 });

    // Back to the channel from another one: its cached list shows at once and its newest page is asked for
    // again. The server answers that request while the message is still pinned; the answer is held on its
    // way to the page until the unpin has been made and drawn.
    await openChannel(ada.page, 'design');
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let asked!: () => void;
    const refreshAsked = new Promise<void>((resolve) => (asked = resolve));
    const newestPage = (url: URL) => url.pathname === `/api/conversations/${channelId}/messages` && !url.searchParams.has('beforeSeq') && !url.searchParams.has('before');
    await ada.page.route(
      (url) => newestPage(url),
      async (route: Route) => {
        const res = await route.fetch();
        asked();
        await held;
        await route.fulfill({ response: res });
      },
    );
    try {
      const again = await openChannel(ada.page, 'engineering');
      await refreshAsked;
      const row = again.getByRole('article').filter({ hasText: text });
      await row.getByTitle('Pinned message').waitFor();
      await row.hover();
      await row.getByRole('button', { name: 'Unpin from channel' }).click();
      await expect.poll(() => row.getByTitle('Pinned message').count(), { timeout: 15_000 }).toBe(0);

      const landed = ada.page.waitForResponse((res) => newestPage(new URL(res.url())));
      release();
      await landed;
      await afterFrames(ada.page, 10);
      expect(await row.getByTitle('Pinned message').count()).toBe(0);
      await row.hover();
      await row.getByRole('button', { name: 'Pin to channel' }).waitFor();
    } finally {
      release();
      await ada.page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });

  it('a mention raises the bell of the mentioned user only, and opening it leads to the message', async () => {
    await openChannel(ada.page, 'design');
    await openChannel(bruno.page, 'random');
    const bell = (p: Page) => p.getByRole('button', { name: /^Notifications( \(\d+\))?$/ });
    const notifications = async (p: Page) => (await pageApi<{ notifications: { readAt: string | null; body?: string }[] }>(p, 'GET', '/notifications?limit=100')).notifications;
    await bell(bruno.page).waitFor();
    // Start from a clear bell for Bruno. What he has unread is read from the server: the bell shows its count
    // only once the page has loaded the list.
    if ((await notifications(bruno.page)).some((n) => !n.readAt)) {
      await expect.poll(() => bell(bruno.page).getAttribute('aria-label'), { timeout: 15_000 }).not.toBe('Notifications');
      await bell(bruno.page).click();
      const drawer = bruno.page.getByRole('dialog', { name: 'Notifications' });
      await drawer.getByRole('button', { name: 'Mark all read' }).click();
      await bruno.page.keyboard.press('Escape');
      await expect.poll(() => bell(bruno.page).getAttribute('aria-label'), { timeout: 15_000 }).toBe('Notifications');
    }

    const text = `@bruno can you check the new icons ${Date.now()}`;
    await say(ada.page, 'design', text);
    await expect.poll(() => bell(bruno.page).getAttribute('aria-label'), { timeout: 15_000 }).toBe('Notifications (1)');
    // Bruno's notification carries the message; the author's own bell gets nothing for it (the demo's agents
    // may notify her of other things meanwhile).
    const about = (list: { body?: string }[]) => list.filter((n) => n.body?.includes(text.slice('@bruno '.length)));
    expect(about(await notifications(bruno.page))).toHaveLength(1);
    expect(about(await notifications(ada.page))).toEqual([]);

    await bell(bruno.page).click();
    const drawer = bruno.page.getByRole('dialog', { name: 'Notifications' });
    await drawer.waitFor();
    const item = drawer.getByRole('button', { name: /mentioned you in #design/ });
    await item.waitFor({ timeout: 15_000 });
    expect(await item.textContent()).toContain('Ada Moreau');
    expect(await item.textContent()).toContain('can you check the new icons');
    await item.click();
    await drawer.waitFor({ state: 'detached' });
    await bruno.page.getByRole('heading', { name: '#design' }).waitFor({ timeout: 15_000 });
    await bruno.page.getByRole('region', { name: '#design' }).getByRole('article').filter({ hasText: 'can you check the new icons' }).waitFor({ timeout: 15_000 });
    await expect.poll(() => bell(bruno.page).getAttribute('aria-label'), { timeout: 15_000 }).toBe('Notifications');
  });
});
