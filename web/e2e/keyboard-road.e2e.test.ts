// The main road walked with the keyboard alone: no mouse, no clicks from scripts. The test only presses keys
// and reads the page (and sets up what other people do through the server's API, as they would from their
// own screens).
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;
let bruno = '';

/** Another person's request to the server, under their session token. */
async function as(token: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(server.origin + '/api' + path, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.json();
}

async function signInToken(email: string): Promise<string> {
  const res = await fetch(server.origin + '/api/auth/login', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: DEMO_PASSWORD, session: 'token' }),
  });
  return ((await res.json()) as { sessionToken: string }).sessionToken;
}

let sent = 0;
const post = (conversationId: string, bodyMd: string, extra: Record<string, unknown> = {}) =>
  as(bruno, 'POST', `/conversations/${conversationId}/messages`, {
    bodyMd,
    attachments: [],
    clientMessageId: `m_kbd${Date.now()}x${(sent += 1)}`,
    ...extra,
  }) as Promise<{ message: { id: string } }>;

/** What has the focus, for failure messages. */
const focusNow = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el) return '(nothing)';
    return `${el.tagName.toLowerCase()} "${el.getAttribute('aria-label') ?? el.textContent?.slice(0, 60) ?? ''}"`;
  });

const isFocused = (target: Locator) =>
  target.evaluate((el) => el === document.activeElement, undefined, { timeout: 2_000 }).catch(() => false);

/** Presses Tab (or Shift+Tab) until the target has the focus. */
async function tabTo(target: Locator, back = false, max = 160): Promise<void> {
  await target.waitFor({ timeout: 15_000 });
  for (let i = 0; i < max; i++) {
    if (await isFocused(target)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${target.toString()}; the focus is on ${await focusNow()}`);
}

async function expectFocused(target: Locator): Promise<void> {
  await expect.poll(async () => ((await isFocused(target)) ? 'focused' : await focusNow()), { timeout: 10_000 }).toBe('focused');
}

/** Moves with the arrows in the open conversation's list until the row holding the text has the focus. */
async function arrowToRow(list: Locator, text: string): Promise<Locator> {
  const row = list.getByRole('article').filter({ hasText: text }).first();
  await tabTo(list);
  await page.keyboard.press('End');
  for (let i = 0; i < 40; i++) {
    if (await isFocused(row)) return row;
    await page.keyboard.press('ArrowUp');
  }
  throw new Error(`no row "${text}" by the arrows; the focus is on ${await focusNow()}`);
}

const main = (name: string) => page.getByRole('region', { name });

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  bruno = await signInToken('bruno@example.com');
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

describe('the main road by keyboard alone', () => {
  it('signs in, moves between conversations, writes, replies, reacts, edits, deletes, searches, opens a file, a notification, a card and an approval', async () => {
    const stamp = Date.now();
    await page.goto(server.origin + '/login');

    // Sign in.
    await page.getByLabel('Email').waitFor({ timeout: 60_000 });
    await tabTo(page.getByLabel('Email'));
    await page.keyboard.type(DEMO_EMAIL);
    await tabTo(page.getByLabel('Password'));
    await page.keyboard.type(DEMO_PASSWORD);
    await page.keyboard.press('Enter');
    const channels = page.getByRole('region', { name: 'Channels' });
    await channels.waitFor({ timeout: 30_000 });

    // Channels and a direct conversation, from the sidebar.
    await tabTo(channels.getByRole('link', { name: /^# random/ }));
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: '#random' }).waitFor();
    const dms = page.getByRole('region', { name: 'Direct messages' });
    const randomUrl = page.url();
    await tabTo(dms.getByRole('link', { name: /Bruno/ }).first());
    await page.keyboard.press('Enter');
    await expect.poll(() => page.url(), { timeout: 15_000 }).not.toBe(randomUrl);
    await page.getByRole('textbox', { name: 'Message' }).first().waitFor({ timeout: 15_000 });
    await tabTo(channels.getByRole('link', { name: /^# general/ }), true);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: '#general' }).waitFor();
    const general = main('#general');
    const generalId = new URL(page.url()).pathname.split('/')[2]!;
    // Its first page is in before Bruno writes: a message that is already there when the list opens is
    // part of what it opens with, not an arrival to read out.
    await general.getByRole('log', { name: 'Messages' }).getByRole('article').first().waitFor({ timeout: 15_000 });

    // Read: a message from Bruno comes in and is announced once, by the region for arrivals.
    // The demo's agents may speak meanwhile and take the region's text over, so every text the status
    // regions show is kept as it comes.
    await page.evaluate(() => {
      const w = window as unknown as { __announced: string[] };
      w.__announced = [];
      new MutationObserver(() => {
        for (const region of document.querySelectorAll('[role="status"]')) {
          const text = region.textContent ?? '';
          if (text !== '' && w.__announced[w.__announced.length - 1] !== text) w.__announced.push(text);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const news = `The venue is booked ${stamp}`;
    await post(generalId, news);
    await general.getByRole('article').filter({ hasText: news }).waitFor({ timeout: 15_000 });
    const announcedNews = () =>
      page.evaluate((news) => (window as unknown as { __announced: string[] }).__announced.filter((t) => t.includes('Bruno') && t.includes(news)).length, news);
    await expect.poll(announcedNews, { timeout: 15_000 }).toBeGreaterThan(0);
    expect(await announcedNews()).toBe(1);

    // Send.
    const box = general.getByRole('textbox', { name: 'Message' });
    await tabTo(box);
    const mine = `Keyboard note ${stamp}`;
    await page.keyboard.type(mine);
    await page.keyboard.press('Enter');
    const list = general.getByRole('log', { name: 'Messages' });
    await expect.poll(() => list.getByRole('article').filter({ hasText: mine }).count(), { timeout: 15_000 }).toBe(1);
    // The own message is no arrival: the region still holds Bruno's.
    expect(await page.getByRole('status').filter({ hasText: mine }).count()).toBe(0);

    // Reply in a thread: the row's actions come with the row's focus.
    let row = await arrowToRow(list, news);
    await tabTo(row.getByRole('button', { name: 'Reply in thread' }));
    await page.keyboard.press('Enter');
    const pane = page.getByRole('complementary', { name: 'Thread' });
    await pane.waitFor();
    await tabTo(pane.getByRole('textbox', { name: 'Message' }));
    await page.keyboard.type('Thanks for booking');
    await page.keyboard.press('Enter');
    await expect.poll(() => pane.getByRole('article').filter({ hasText: 'Thanks for booking' }).count(), { timeout: 15_000 }).toBe(1);
    await tabTo(pane.getByRole('button', { name: /^Close/ }));
    await page.keyboard.press('Enter');
    await expect.poll(() => pane.count()).toBe(0);

    // React.
    row = await arrowToRow(list, news);
    await tabTo(row.getByRole('button', { name: 'React 🎉' }));
    await page.keyboard.press('Enter');
    await row.getByRole('button', { name: /🎉 1 reaction: you/ }).waitFor({ timeout: 15_000 });

    // Edit the own message, then delete it.
    row = await arrowToRow(list, mine);
    await tabTo(row.getByRole('button', { name: 'Edit' }));
    await page.keyboard.press('Enter');
    const area = general.getByRole('textbox', { name: 'Edit message' });
    await expectFocused(area);
    await page.keyboard.press('ControlOrMeta+a');
    await page.keyboard.type(mine + ' edited');
    await tabTo(general.getByRole('button', { name: 'Save' }));
    await page.keyboard.press('Enter');
    await general.getByRole('article').filter({ hasText: mine + ' edited' }).getByText('(edited)').waitFor({ timeout: 15_000 });
    row = await arrowToRow(list, mine + ' edited');
    page.once('dialog', (dialog) => void dialog.accept());
    await tabTo(row.getByRole('button', { name: 'Delete', exact: true }));
    await page.keyboard.press('Enter');
    await expect.poll(() => list.getByRole('article').filter({ hasText: mine }).count(), { timeout: 15_000 }).toBe(0);

    // Search, from the composer with Ctrl+K.
    const word = 'quokkalike' + (stamp % 100000);
    await post(generalId, `Found the ${word} in the notes`);
    await general.getByRole('article').filter({ hasText: word }).waitFor({ timeout: 15_000 });
    await tabTo(box);
    await page.keyboard.press('ControlOrMeta+k');
    const search = page.getByRole('combobox', { name: /^Search messages…/ });
    await expectFocused(search);
    await page.keyboard.type(word);
    const hit = page.getByRole('listbox', { name: 'Search results' }).getByRole('option').filter({ hasText: word });
    await expect.poll(() => hit.count(), { timeout: 15_000 }).toBe(1);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expect.poll(() => general.locator('.msg.highlight').filter({ hasText: word }).count(), { timeout: 15_000 }).toBe(1);

    // A file: the viewer opens from its chip and Escape closes it, with the focus back on the chip.
    const form = new FormData();
    form.append('file', new File(['minutes of the meeting'], `minutes-${stamp}.txt`, { type: 'text/plain' }));
    const up = await fetch(server.origin + '/api/uploads', { method: 'POST', headers: { authorization: `Bearer ${bruno}` }, body: form });
    await post(generalId, 'the minutes', { attachments: [await up.json()] });
    const chip = general.getByRole('button', { name: new RegExp(`minutes-${stamp}\\.txt`) }).first();
    await tabTo(chip);
    await page.keyboard.press('Enter');
    const viewer = page.getByRole('dialog', { name: `minutes-${stamp}.txt` });
    await viewer.waitFor({ timeout: 15_000 });
    await page.keyboard.press('Escape');
    await expect.poll(() => viewer.count()).toBe(0);
    await expectFocused(chip);

    // The bell and a notification: a mention in another channel.
    const randomId = ((await as(bruno, 'GET', '/conversations')) as { conversations: { id: string; name?: string }[] }).conversations.find(
      (c) => c.name === 'random',
    )!.id;
    await post(randomId, `@ada can you look at the seating plan ${stamp}`);
    const bell = page.getByRole('button', { name: /^Notifications \(\d+\)$/ });
    await tabTo(bell);
    await page.keyboard.press('Enter');
    const drawer = page.getByRole('dialog', { name: 'Notifications' });
    await drawer.waitFor();
    await tabTo(drawer.getByRole('button', { name: /mentioned you in #random/ }).first());
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: '#random' }).waitFor({ timeout: 15_000 });
    await main('#random').getByRole('article').filter({ hasText: `seating plan ${stamp}` }).waitFor({ timeout: 15_000 });

    // The board: a card goes to another column through its dialog's status.
    const title = `Print the badges ${stamp}`;
    await as(bruno, 'POST', '/tasks', { title, status: 'backlog', assignees: [] });
    await tabTo(page.getByRole('navigation', { name: 'Navigation' }).getByRole('link', { name: /^Board/ }));
    await page.keyboard.press('Enter');
    const column = (name: string) => page.getByRole('region', { name, exact: true });
    const card = (stage: string) => column(stage).getByRole('button', { name: new RegExp('^' + title) });
    await tabTo(card('Backlog'));
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: title });
    await dialog.waitFor({ timeout: 15_000 });
    const status = dialog.getByRole('button', { name: /^Status: / });
    await tabTo(status);
    await page.keyboard.press('Enter');
    const review = page.getByRole('menuitem', { name: 'Review' });
    await review.waitFor();
    for (let i = 0; i < 10 && !(await isFocused(review)); i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expect.poll(() => status.getAttribute('title'), { timeout: 15_000 }).toBe('Status: Review');
    await expectFocused(status);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
    await card('Review').waitFor({ timeout: 15_000 });
    expect(await card('Backlog').count()).toBe(0);

    // An approval, decided from the approvals page.
    await page.goto(server.origin + '/approvals');
    const request = page.getByRole('listitem').filter({ hasText: 'Publish the spring release notes' });
    await tabTo(request.getByRole('textbox', { name: 'Decision note' }));
    await page.keyboard.type('Go ahead.');
    await tabTo(request.getByRole('button', { name: 'Approve' }));
    await page.keyboard.press('Enter');
    await expect.poll(() => request.getByRole('button', { name: 'Approve' }).count(), { timeout: 15_000 }).toBe(0);
    // The whole road is one case of some fifty steps, each waiting for its screen: a loaded machine needs
    // more than the files' usual limit for all of them.
  }, 240_000);
});
