// Rough edges of the main road in a real browser: Ctrl+K from the composer
// reaches the search unless text is selected there, and a paste far over the
// server's message limit is refused with its reason while the box keeps the
// text (how quick it stays to type in is measured by a bench); a tooltip goes
// on a press of its button and when something covers its button.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openChannel, openSignedIn, pageApi, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInByPassword(page, server.origin);
  await page.locator('.msg-list .msg').first().waitFor();
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

const composer = () => page.getByRole('main').getByRole('textbox', { name: 'Message' }).first();

describe('Ctrl+K', () => {
  it('from the composer opens the search, and makes a link only with text selected', async () => {
    const search = page.getByRole('combobox', { name: 'Search messages… (Ctrl+K)' });
    expect(await search.getAttribute('placeholder')).toBe('Search messages… (Ctrl+K)');
    const box = composer();
    await box.fill('release notes');
    await box.press('Control+k');
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await box.inputValue()).toBe('release notes');

    await box.focus();
    await box.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(8, 13));
    await box.press('Control+k');
    await expect.poll(() => box.inputValue()).toBe('release [notes](url)');
    expect(await box.evaluate((el) => el === document.activeElement)).toBe(true);
    await box.fill('');
  });
});

describe('an oversized paste', () => {
  it('says how much too long, takes more keys, refuses Enter with the reason and keeps the text', async () => {
    const box = composer();
    const articles = page.getByRole('main').getByRole('article');
    const big = 'lorem ipsum '.repeat(500_000 / 12);
    await box.focus();
    await page.keyboard.insertText(big);
    const line = page.locator('.composer-too-long');
    await expect.poll(() => line.textContent(), { timeout: 15_000 }).toBe(
      `Too long to send: ${(big.trim().length - 40_000).toLocaleString('en')} characters over the limit of 40,000.`,
    );

    // Keys typed at the end of the text land there (how quick each key is, against a bare text area with the
    // same text, is measured by bench/web/composer-typing.ts).
    await page.keyboard.type('abcdefg');
    await expect.poll(() => box.inputValue(), { timeout: 15_000 }).toBe(big + 'abcdefg');
    await box.focus();
    await box.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(el.value.length, el.value.length));

    await box.press('Enter');
    const alert = page.getByRole('alert').filter({ hasText: 'Too long to send' });
    await alert.waitFor();
    expect(await box.inputValue()).toBe(big + 'abcdefg');
    expect(await page.getByRole('button', { name: 'Send' }).first().isDisabled()).toBe(true);
    // Nothing of the text went out (the demo's agents may post meanwhile, so the rows are not counted).
    expect(await articles.filter({ hasText: 'abcdefg' }).count()).toBe(0);

    // To another channel and back: the text is still there.
    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# random/ }).click();
    await page.getByRole('heading', { name: '#random' }).waitFor();
    await page.goBack();
    await expect.poll(() => composer().inputValue(), { timeout: 15_000 }).toBe(big + 'abcdefg');
    await composer().fill('');
    await line.waitFor({ state: 'detached' });
  });
});

describe('tooltips', () => {
  /** A message of Ada's with another member's reaction, so that Ada's press adds hers and the button stays. */
  async function reactedMessage(text: string) {
    const conversationId = page.url().split('/c/')[1]!;
    const { message } = await pageApi<{ message: { id: string } }>(page, 'POST', `/conversations/${conversationId}/messages`, {
      bodyMd: text,
      parentId: null,
      attachments: [],
      clientMessageId: `m_tip${Date.now()}`,
    });
    const bruno = await openSignedIn(server.origin, 'bruno@example.com');
    try {
      await pageApi(bruno.page, 'POST', `/messages/${message.id}/reactions`, { emoji: '🎉' });
    } finally {
      await bruno.close();
    }
    const row = page.getByRole('main').getByRole('article').filter({ hasText: text });
    const pill = row.locator('button.reaction');
    await pill.waitFor({ timeout: 15_000 });
    return pill;
  }

  it('close on a press of their button, stay closed while hovered, and close when something opens over the button', async () => {
    const pill = await reactedMessage('Tooltip probe ' + Date.now());
    const tip = page.getByRole('tooltip').filter({ hasText: 'reacted with 🎉' });

    await pill.hover();
    await tip.waitFor();
    await pill.click();
    await tip.waitFor({ state: 'detached' });
    await expect.poll(() => pill.getAttribute('aria-pressed'), { timeout: 15_000 }).toBe('true');
    // Still over the button, moving a little: it does not come back.
    const box = (await pill.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height / 2);
    await page.mouse.move(box.x + box.width / 2 - 1, box.y + box.height / 2);
    await expect.poll(() => tip.count(), { timeout: 1_000 }).toBe(0);

    // Away and back: it opens again; a layer opened on top closes it.
    await page.mouse.move(5, 5);
    await pill.hover();
    await tip.waitFor();
    await page.evaluate(() => {
      const layer = document.createElement('div');
      layer.id = 'covering-layer';
      layer.style.cssText = 'position:fixed;inset:0;z-index:60;background:rgb(0 0 0 / 0.3)';
      document.body.append(layer);
    });
    await tip.waitFor({ state: 'detached' });
    await page.evaluate(() => document.getElementById('covering-layer')?.remove());
  });

  it('open on the first keyboard focus of their button, which they then describe', async () => {
    // The pointer away from where the new message's button comes.
    await page.mouse.move(5, 5);
    const pill = await reactedMessage('Tooltip focus probe ' + Date.now());
    const tip = page.getByRole('tooltip').filter({ hasText: 'reacted with 🎉' });
    const name = await pill.getAttribute('aria-label');
    expect(await pill.getAttribute('aria-describedby')).toBeNull();
    // A key first, so that the focus that follows shows as the keyboard's.
    await page.keyboard.press('Shift');
    await pill.focus();
    await tip.waitFor();
    expect(await pill.getAttribute('aria-describedby')).toBe(await tip.getAttribute('id'));
    expect(await pill.getAttribute('aria-label')).toBe(name);
    await pill.blur();
    await tip.waitFor({ state: 'detached' });
  });
});

describe('the bell', () => {
  it.each([
    ['a mention in a channel', 'design', /mentioned you in #design/],
    ['a direct message', null, /sent you a message/],
  ])('opening %s highlights the message and scrolls to it', async (_label, channel, entry) => {
    const stamp = Date.now();
    const bruno = await openSignedIn(server.origin, 'bruno@example.com');
    let target: string;
    let heading = '';
    try {
      const me = await pageApi<{ memberId: string; name?: string }>(page, 'GET', '/me');
      let conversationId = '';
      if (channel) {
        const answer = await pageApi<{ conversations?: { id: string; name: string | null }[] } | { id: string; name: string | null }[]>(bruno.page, 'GET', '/conversations');
        const list = Array.isArray(answer) ? answer : (answer.conversations ?? []);
        conversationId = list.find((c) => c.name === channel)!.id;
        heading = '#' + channel;
      } else {
        conversationId = (await pageApi<{ id: string }>(bruno.page, 'POST', '/conversations', { kind: 'dm', memberIds: [me.memberId] })).id;
      }
      const post = (bodyMd: string, n: number) =>
        pageApi<{ message: { id: string } }>(bruno.page, 'POST', `/conversations/${conversationId}/messages`, {
          bodyMd,
          parentId: null,
          attachments: [],
          clientMessageId: `m_bell${stamp}x${n}`,
        });
      if (channel) {
        // The mention is what the entry points at; later messages push it out of the first view.
        target = (await post(`@ada the icon review is ready ${stamp}`, 0)).message.id;
        for (let i = 1; i <= 40; i++) await post(`Chatter ${i} ${stamp}`, i);
      } else {
        // A direct conversation's entry points at its latest message.
        target = (await post(`The icon review is ready ${stamp}`, 0)).message.id;
      }
    } finally {
      await bruno.close();
    }
    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# random/ }).click();
    await page.getByRole('heading', { name: '#random' }).waitFor();

    await page.getByRole('button', { name: /^Notifications/ }).click();
    const drawer = page.getByRole('dialog', { name: 'Notifications' });
    const item = drawer.getByRole('button', { name: entry }).filter({ hasText: String(stamp) });
    await item.first().waitFor({ timeout: 15_000 });
    await item.first().click();
    await drawer.waitFor({ state: 'detached' });
    if (heading) await page.getByRole('heading', { name: heading }).waitFor({ timeout: 15_000 });
    const row = page.getByRole('main').locator(`[data-message-id="${target}"]`);
    await row.waitFor({ timeout: 15_000 });
    await expect.poll(() => row.getAttribute('class'), { timeout: 15_000 }).toContain('highlight');
    const list = page.getByRole('main').getByRole('log', { name: 'Messages' }).first();
    await expect
      .poll(async () => {
        const l = await list.boundingBox();
        const r = await row.boundingBox();
        return !!l && !!r && r.y >= l.y - 1 && r.y + Math.min(r.height, 20) <= l.y + l.height + 1;
      }, { timeout: 15_000 })
      .toBe(true);
  });
});

describe('the channel dialogs', () => {
  it('members and pins close from their heading line, and a pinned entry opens its message highlighted', async () => {
    const main = page.getByRole('main');
    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# general/ }).click();
    await page.getByRole('heading', { name: '#general' }).waitFor();
    const conversationId = page.url().split('/c/')[1]!;
    const stamp = Date.now();
    const post = (bodyMd: string, n: number) =>
      pageApi<{ message: { id: string } }>(page, 'POST', `/conversations/${conversationId}/messages`, {
        bodyMd,
        parentId: null,
        attachments: [],
        clientMessageId: `m_pin${stamp}x${n}`,
      });
    const pinned = (await post(`Standing rule: deploys stop at 16:00 ${stamp}`, 0)).message.id;
    await pageApi(page, 'POST', `/messages/${pinned}/pin`);
    for (let i = 1; i <= 40; i++) await post(`Later talk ${i} ${stamp}`, i);

    await main.getByRole('button', { name: /members$/ }).first().click();
    const members = page.getByRole('dialog', { name: 'Channel members' });
    await members.waitFor();
    const close = members.getByRole('button', { name: 'Close' });
    const sameLine = async (dialog: typeof members, heading: string, button: typeof close) => {
      const h = (await dialog.getByRole('heading', { name: heading }).boundingBox())!;
      const b = (await button.boundingBox())!;
      return b.y < h.y + h.height && b.y + b.height > h.y;
    };
    expect(await sameLine(members, 'Channel members', close)).toBe(true);
    const invite = members.getByRole('button', { name: /invite link/ });
    if ((await invite.count()) > 0) expect(await invite.getAttribute('class')).toContain('tw-btn');
    await close.click();
    await members.waitFor({ state: 'detached' });

    await main.getByRole('button', { name: /^Pinned messages \(\d+\)$/ }).click();
    const pins = page.getByRole('dialog', { name: 'Pinned messages' });
    await pins.waitFor();
    expect(await sameLine(pins, 'Pinned messages', pins.getByRole('button', { name: 'Close pinned messages' }))).toBe(true);
    const entry = pins.getByRole('button', { name: new RegExp(`deploys stop at 16:00 ${stamp}`) });
    await entry.waitFor({ timeout: 15_000 });
    await entry.focus();
    await page.keyboard.press('Enter');
    await pins.waitFor({ state: 'detached' });
    const row = main.locator(`[data-message-id="${pinned}"]`);
    await row.waitFor({ timeout: 15_000 });
    await expect.poll(() => row.getAttribute('class'), { timeout: 15_000 }).toContain('highlight');
  });
});

describe('the mention menu', () => {
  it('shows the name and the handle as two parts, apart', async () => {
    const box = composer();
    await box.fill('');
    await box.focus();
    await page.keyboard.type('@sc');
    const option = page.getByRole('listbox', { name: 'Mention suggestions' }).getByRole('option').first();
    await option.waitFor({ timeout: 15_000 });
    const parts = await option.evaluate((li) => {
      const name = li.querySelector('.mm-name')!.getBoundingClientRect();
      const handle = li.querySelector('.mm-handle')!.getBoundingClientRect();
      const style = (el: Element) => getComputedStyle(el);
      return {
        gap: handle.left - name.right,
        nameWeight: Number(style(li.querySelector('.mm-name')!).fontWeight),
        handleColor: style(li.querySelector('.mm-handle')!).color,
        nameColor: style(li.querySelector('.mm-name')!).color,
      };
    });
    expect(parts.gap).toBeGreaterThanOrEqual(4);
    expect(parts.nameWeight).toBeGreaterThanOrEqual(600);
    expect(parts.handleColor).not.toBe(parts.nameColor);
    await page.keyboard.press('Escape');
    await box.fill('');
  });
});

describe('the files page', () => {
  it('shows no storage keys, and a text file row lines up with a picture row', async () => {
    const main = await openChannel(page, 'engineering');
    const input = main.getByTestId('composer-file');
    await input.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('Release notes draft\n') });
    await main.getByRole('button', { name: 'Remove attachment notes.txt' }).waitFor({ timeout: 15_000 });
    await input.setInputFiles({
      name: 'pixel.png',
      mimeType: 'image/png',
      buffer: Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'),
    });
    await main.getByRole('button', { name: 'Remove attachment pixel.png' }).waitFor({ timeout: 15_000 });
    const box = main.getByRole('textbox', { name: 'Message' });
    await box.fill('Files for the page ' + Date.now());
    await box.press('Enter');
    await expect.poll(() => main.getByRole('button', { name: /^Remove attachment/ }).count(), { timeout: 15_000 }).toBe(0);

    await page.goto(server.origin + '/files');
    const rows = page.locator('.tw-file-row');
    await rows.filter({ hasText: 'pixel.png' }).first().waitFor({ timeout: 15_000 });
    await rows.filter({ hasText: 'notes.txt' }).first().waitFor();
    const keys = await page.evaluate(() => {
      const list = document.querySelector('.tw-file-list')!;
      return { code: list.querySelectorAll('code').length, text: list.textContent ?? '' };
    });
    expect(keys.code).toBe(0);
    const nameStart = (name: string) =>
      rows.filter({ hasText: name }).first().locator('.tw-file-name').evaluate((el) => Math.round(el.getBoundingClientRect().left));
    expect(await nameStart('notes.txt')).toBe(await nameStart('pixel.png'));
    const rowHeight = (name: string) => rows.filter({ hasText: name }).first().evaluate((el) => Math.round(el.getBoundingClientRect().height));
    expect(Math.abs((await rowHeight('notes.txt')) - (await rowHeight('pixel.png')))).toBeLessThanOrEqual(1);
  });
});

describe('the composer beside an open thread', () => {
  it('keeps its key hint to one line or leaves it out', async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    const main = await openChannel(page, 'general');
    const hint = main.locator('.composer-hint');
    await hint.waitFor();
    const row = main.getByRole('article').last();
    await row.hover();
    await row.getByRole('button', { name: 'Reply in thread' }).click();
    await page.getByRole('complementary', { name: 'Thread' }).waitFor({ timeout: 15_000 });
    const lines = async () => {
      if ((await hint.count()) === 0) return 0;
      return hint.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight || '16')));
    };
    await expect.poll(lines, { timeout: 5_000 }).toBeLessThanOrEqual(1);
    await page.getByRole('complementary', { name: 'Thread' }).getByRole('button', { name: 'Close thread' }).click();
    await hint.waitFor();
    expect(await lines()).toBe(1);
  });
});
