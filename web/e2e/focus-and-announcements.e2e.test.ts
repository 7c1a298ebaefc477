// Where the keyboard's focus goes when a popup, a dialog or a pane opens and closes, and what a screen reader
// hears: the emoji palette worked from the keyboard, the focus given back to what opened a dialog or a pane,
// the search field pointing at its highlighted result and keeping the focus when Escape closes its results,
// and arrivals announced as the words they show.
import type { Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { DEMO_PASSWORD, gotoLive, pageApi, signedInServer } from './harness';

const { server, signedIn } = signedInServer();
let bruno = '';
let channelId = '';
let channelName = '';

beforeAll(async () => {
  const login = await fetch(server.origin + '/api/auth/login', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'bruno@example.com', password: DEMO_PASSWORD, session: 'token' }),
  });
  bruno = ((await login.json()) as { sessionToken: string }).sessionToken;
  const answer = await pageApi<unknown>(signedIn().page, 'GET', '/conversations');
  const list = (Array.isArray(answer) ? answer : (answer as { conversations: unknown[] }).conversations) as { id: string; kind: string; name?: string }[];
  const general = list.find((c) => c.kind === 'channel' && c.name === 'general') ?? list.find((c) => c.kind === 'channel')!;
  channelId = general.id;
  channelName = general.name!;
});

let sent = 0;
/** A message from Bruno, as he would send it from his own screen. */
async function brunoPosts(bodyMd: string, parentId: string | null = null): Promise<{ id: string }> {
  const res = await fetch(`${server.origin}/api/conversations/${channelId}/messages`, {
    method: 'POST',
    headers: { authorization: `Bearer ${bruno}`, 'content-type': 'application/json' },
    body: JSON.stringify({ bodyMd, parentId, attachments: [], clientMessageId: `m_focus${Date.now()}x${(sent += 1)}` }),
  });
  if (!res.ok) throw new Error(`post: ${res.status}`);
  return ((await res.json()) as { message: { id: string } }).message;
}

const focusNow = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return '(the body)';
    return `${el.tagName.toLowerCase()} "${el.getAttribute('aria-label') ?? el.textContent?.slice(0, 60) ?? ''}"`;
  });

async function expectFocused(page: Page, target: Locator): Promise<void> {
  const state = async () =>
    (await target.evaluate((el) => el === document.activeElement, undefined, { timeout: 2_000 }).catch(() => false)) ? 'focused' : await focusNow(page);
  await expect.poll(state, { timeout: 10_000 }).toBe('focused');
}

/** Gives the focus to a control and presses a key on it, as Tab and the key would. */
async function press(target: Locator, key: string): Promise<void> {
  await target.focus();
  await target.press(key);
}

async function openGeneral(page: Page): Promise<Locator> {
  await gotoLive(page, `${server.origin}/c/${channelId}`);
  const region = page.getByRole('region', { name: '#' + channelName });
  await region.getByRole('textbox', { name: 'Message' }).waitFor({ timeout: 20_000 });
  return region;
}

describe('the emoji palette', () => {
  it('takes the focus, inserts with Enter and closes with Escape, giving the focus back', async () => {
    const page = signedIn().page;
    const region = await openGeneral(page);
    const box = region.getByRole('textbox', { name: 'Message' });
    await box.fill('Nice ');
    const button = region.getByRole('button', { name: 'Emoji picker' });
    await press(button, 'Enter');
    const palette = region.getByRole('menu', { name: 'Emoji picker' });
    await expectFocused(page, palette.getByRole('menuitem', { name: '👍' }));
    await page.keyboard.press('ArrowRight');
    await expectFocused(page, palette.getByRole('menuitem', { name: '❤️' }));
    await page.keyboard.press('Enter');
    await expect.poll(() => box.inputValue()).toBe('Nice ❤️');
    await expect.poll(() => palette.count()).toBe(0);
    await expectFocused(page, box);

    await press(button, 'Enter');
    await expectFocused(page, palette.getByRole('menuitem', { name: '👍' }));
    await page.keyboard.press('Escape');
    await expect.poll(() => palette.count()).toBe(0);
    await expectFocused(page, button);
    expect(await box.inputValue()).toBe('Nice ❤️');
    await box.fill('');
  });
});

describe('the focus goes back to what opened', () => {
  it.each([
    ['the invitation dialog', 'Escape', '/members', 'Invite teammate', 'Invite teammate'],
    ['the invitation dialog', 'Close', '/members', 'Invite teammate', 'Invite teammate'],
    ['the new-workspace dialog', 'Escape', '/workspaces', 'Create new', 'Create a bot workspace'],
    ['the new-workspace dialog', 'Cancel', '/workspaces', 'Create new', 'Create a bot workspace'],
  ])('%s, once closed by %s', async (_label, closer, path, opener, dialogName) => {
    const page = signedIn().page;
    await page.goto(server.origin + path);
    const button = page.getByRole('button', { name: opener, exact: true });
    await expect.poll(() => button.isEnabled(), { timeout: 20_000 }).toBe(true);
    await press(button, 'Enter');
    const dialog = page.getByRole('dialog', { name: dialogName });
    await dialog.waitFor();
    if (closer === 'Escape') await page.keyboard.press('Escape');
    else await press(dialog.getByRole('button', { name: closer, exact: true }), 'Enter');
    await dialog.waitFor({ state: 'detached' });
    await expectFocused(page, button);
  });

  it('the new-workspace dialog, once the first workspace is made and its button gone', async () => {
    const page = signedIn().page;
    const base = '/me/vellicor/workspaces';
    for (const w of await pageApi<{ id: string }[]>(page, 'GET', base)) await pageApi(page, 'DELETE', `${base}/${w.id}`);
    await page.goto(server.origin + '/workspaces');
    const first = page.getByRole('button', { name: 'Create your first workspace' });
    await first.waitFor({ timeout: 20_000 });
    await press(first, 'Enter');
    const dialog = page.getByRole('dialog', { name: 'Create a bot workspace' });
    const name = `Quay Lab ${Date.now()}`;
    await dialog.getByLabel('Name').fill(name);
    await press(dialog.getByRole('button', { name: 'Create', exact: true }), 'Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('article', { name }).waitFor();
    await expectFocused(page, page.getByRole('button', { name: 'Create new', exact: true }));
  });

  it('the task details after a status change, on the card in its new column', async () => {
    const page = signedIn().page;
    const title = `Print the programme ${Date.now()}`;
    await pageApi(page, 'POST', '/tasks', { title, status: 'backlog', assignees: [] });
    await gotoLive(page, server.origin + '/board');
    const card = () => page.locator('.board-card-open').filter({ hasText: title });
    await card().waitFor({ timeout: 20_000 });
    await press(card(), 'Enter');
    const dialog = page.getByRole('dialog', { name: title });
    await dialog.getByRole('textbox', { name: 'Title' }).waitFor();
    await press(dialog.getByRole('button', { name: /^Status: / }), 'Enter');
    await page.getByRole('menuitem', { name: 'In progress' }).press('Enter');
    await dialog.getByRole('button', { name: 'Status: In progress' }).waitFor({ timeout: 15_000 });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expectFocused(page, card());
  });

  it('a thread: opening it moves the focus to its reply box, closing it back to the reply button', async () => {
    const page = signedIn().page;
    const root = await brunoPosts(`Who brings the chairs? ${Date.now()}`);
    await brunoPosts('I can bring four', root.id);
    const region = await openGeneral(page);
    const replies = region.locator(`[data-message-id="${root.id}"]`).getByRole('button', { name: '1 reply' });
    await replies.waitFor({ timeout: 15_000 });
    await press(replies, 'Enter');
    const pane = page.getByRole('complementary', { name: 'Thread' });
    await expectFocused(page, pane.getByRole('textbox', { name: 'Message' }));
    await press(pane.getByRole('button', { name: 'Close thread' }), 'Enter');
    await pane.waitFor({ state: 'detached' });
    await expectFocused(page, replies);
  });

  it('a chosen search result: the focus stays in the search field, which points at the highlighted result', async () => {
    const page = signedIn().page;
    const word = 'wombatish' + (Date.now() % 100000);
    await brunoPosts(`The ${word} plan`);
    await brunoPosts(`The ${word} budget`);
    await openGeneral(page);
    const search = page.getByRole('combobox', { name: /^Search messages/ });
    await search.focus();
    await page.keyboard.type(word);
    const options = page.getByRole('listbox', { name: 'Search results' }).getByRole('option');
    await expect.poll(() => options.count(), { timeout: 15_000 }).toBe(2);
    const pointed = async () => {
      const id = await search.getAttribute('aria-activedescendant');
      if (!id) return '(none)';
      return page.locator(`[id="${id}"]`).evaluate((el) => `${el.getAttribute('role')} selected=${el.getAttribute('aria-selected')} ${el.textContent}`);
    };
    await expect.poll(pointed).toMatch(new RegExp(`^option selected=true .*${word}`));
    const first = await pointed();
    await page.keyboard.press('ArrowDown');
    await expect.poll(pointed).toMatch(/^option selected=true /);
    expect(await pointed()).not.toBe(first);
    await page.keyboard.press('Enter');
    await expect.poll(() => options.count()).toBe(0);
    await page.locator('.msg.highlight').filter({ hasText: word }).waitFor({ timeout: 15_000 });
    await expectFocused(page, search);
  });

  it('Escape in the search field closes the results and leaves the focus in the field', async () => {
    const page = signedIn().page;
    const word = 'quokkaish' + (Date.now() % 100000);
    await brunoPosts(`The ${word} list`);
    await openGeneral(page);
    const search = page.getByRole('combobox', { name: /^Search messages/ });
    await search.focus();
    await page.keyboard.type(word);
    const results = page.getByRole('listbox', { name: 'Search results' });
    await expect.poll(() => results.getByRole('option').count(), { timeout: 15_000 }).toBe(1);
    await page.keyboard.press('Escape');
    await expect.poll(() => results.count()).toBe(0);
    expect(await search.getAttribute('aria-expanded')).toBe('false');
    await expectFocused(page, search);
    // Still in the field, the next key goes on with the same search.
    await page.keyboard.press('Backspace');
    await expect.poll(() => results.getByRole('option').count(), { timeout: 15_000 }).toBe(1);
    await expectFocused(page, search);
    await page.keyboard.press('Escape');
    await expect.poll(() => results.count()).toBe(0);
  });
});

describe('arrivals a screen reader announces', () => {
  it('a new message and a reply in the open thread, as the words they show', async () => {
    const page = signedIn().page;
    const stamp = Date.now();
    const root = await brunoPosts(`Agenda for Friday ${stamp}`);
    const region = await openGeneral(page);
    const said = (where: Locator) => where.getByRole('status').allTextContents().then((texts) => texts.join(' | '));

    await brunoPosts(`With **bold** and \`code\` ${stamp}`);
    await expect.poll(() => said(region), { timeout: 15_000 }).toContain(`With bold and code ${stamp}`);
    expect(await said(region)).not.toContain('**');

    const row = region.locator(`[data-message-id="${root.id}"]`);
    await row.hover();
    await row.getByRole('button', { name: 'Reply in thread' }).click();
    const pane = page.getByRole('complementary', { name: 'Thread' });
    await pane.getByRole('article').first().waitFor();
    await brunoPosts(`_Room_ **4B** is booked ${stamp}`, root.id);
    await expect.poll(() => said(pane), { timeout: 15_000 }).toContain(`Room 4B is booked ${stamp}`);
    expect(await said(pane)).not.toMatch(/[*_]/);
  });
});
