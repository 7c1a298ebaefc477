// Two people in one channel, each in a browser of their own: a message sent
// by one arrives live for the other, a reply in its thread raises the root's
// reply count on the other side, and a reaction shows for both.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_PASSWORD, openBrowser, sendFromComposer, signInByPassword, TestServer, whenStill } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;

async function signInAs(page: Page, email: string): Promise<void> {
  await page.goto(server.origin + '/login');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL(/\/c\/[^/]+$/);
}

const message = (page: Page, text: string) => page.getByRole('article').filter({ hasText: text });

beforeAll(async () => {
  await server.start();
  ada = await openBrowser();
  bruno = await openBrowser();
  await signInByPassword(ada.page, server.origin);
  // Bruno's start opens #design, the first channel, where the demo's messages are unread for him. It is
  // marked read once its first page is in; leaving before that, as the first case does at once, would
  // leave them counted in the badge case below.
  const homeRead = bruno.page.waitForResponse(
    (r) => r.request().method() === 'POST' && /^\/api\/conversations\/[^/]+\/read$/.test(new URL(r.url()).pathname),
    { timeout: 30_000 },
  );
  await signInAs(bruno.page, 'bruno@example.com');
  await homeRead;
});

afterAll(async () => {
  await ada?.close();
  await bruno?.close();
  await server.dispose();
});

describe('a conversation between two browsers', () => {
  it('sends, receives live, replies in a thread and reacts', async () => {
    const a = ada.page;
    const b = bruno.page;
    // Both on the same channel, opened from the sidebar.
    await a.getByRole('region', { name: 'Channels' }).getByRole('link', { name: '# general' }).click();
    await b.getByRole('region', { name: 'Channels' }).getByRole('link', { name: '# general' }).click();
    await a.getByRole('heading', { name: '#general' }).waitFor();
    await b.getByRole('heading', { name: '#general' }).waitFor();
    expect(new URL(a.url()).pathname).toBe(new URL(b.url()).pathname);

    const text = `Launch checklist is ready ${Date.now()}`;
    // The optimistic copy gives way to the server's message: one row remains, and the box is emptied.
    await sendFromComposer(a.getByRole('region', { name: '#general' }), text);

    // Bruno sees it without reloading.
    const seen = message(b, text);
    await seen.waitFor({ timeout: 15_000 });

    // Bruno replies in the thread.
    await seen.hover();
    await seen.getByRole('button', { name: 'Reply in thread' }).click();
    const pane = b.getByRole('complementary', { name: 'Thread' });
    await pane.waitFor();
    const replyBox = pane.getByRole('textbox', { name: 'Message' });
    await expect.poll(() => replyBox.getAttribute('placeholder')).toBe('Reply in thread…');
    await replyBox.fill('On it, reviewing now');
    await replyBox.press('Enter');
    await expect.poll(() => pane.getByRole('article').filter({ hasText: 'On it, reviewing now' }).count(), { timeout: 15_000 }).toBe(1);
    await pane.getByText('1 reply').waitFor();

    // Ada's list shows the reply count on the root, live.
    const chip = message(a, text).getByRole('button', { name: '1 reply' });
    await chip.waitFor({ timeout: 15_000 });

    // Ada reacts; both see the reaction.
    await message(a, text).hover();
    await message(a, text).getByRole('button', { name: 'React 🎉' }).click();
    await message(a, text).getByRole('button', { name: /🎉 \d+ reactions?: you/ }).waitFor({ timeout: 15_000 });
    const brunoMain = b.getByRole('region', { name: '#general' });
    await brunoMain.getByRole('article').filter({ hasText: text }).getByRole('button', { name: /🎉 \d+ reactions?: Ada/ }).waitFor({ timeout: 15_000 });

    // Ada opens the thread from the chip and sees Bruno's reply.
    await chip.click();
    await a.getByRole('complementary', { name: 'Thread' }).getByText('On it, reviewing now').waitFor();
  });

  it('a message posted elsewhere raises the sidebar badge; opening the channel clears it and shows the divider', async () => {
    const a = ada.page;
    const b = bruno.page;
    const channels = (p: Page) => p.getByRole('region', { name: 'Channels' });
    await channels(b).getByRole('link', { name: '# random' }).click();
    await b.getByRole('heading', { name: '#random' }).waitFor();

    await channels(a).getByRole('link', { name: /^# design/ }).click();
    await a.getByRole('heading', { name: '#design' }).waitFor();
    for (const text of ['Sketches are up', 'Critique at three']) await sendFromComposer(a.getByRole('region', { name: '#design' }), text);
    // Ada's own messages never count as unread for her.
    expect(await channels(a).getByRole('link', { name: /^# design/ }).textContent()).toBe('# design');

    const link = channels(b).getByRole('link', { name: /^# design/ });
    await expect.poll(() => link.textContent(), { timeout: 15_000 }).toBe('# design2');
    await link.click();
    await b.getByRole('separator', { name: 'New messages' }).waitFor();
    await message(b, 'Critique at three').waitFor();
    await expect.poll(() => link.textContent(), { timeout: 15_000 }).toBe('# design');
  });

  it('someone else\'s message while scrolled up leaves the list in place and offers the jump to it', async () => {
    const a = ada.page;
    const b = bruno.page;
    await a.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# general/ }).click();
    await b.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# general/ }).click();
    const list = b.getByRole('region', { name: '#general' }).getByRole('log', { name: 'Messages' });
    await list.getByRole('article').first().waitFor();
    const fromBottom = () => list.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    await expect.poll(fromBottom, { timeout: 15_000 }).toBeLessThan(5);
    // The reader scrolls up once the list has settled at its foot (its height unchanged for ten frames):
    // this is about a message that comes while they read further up, not about a scroll during the open.
    await list.evaluate(
      (el) =>
        new Promise<void>((resolve) => {
          let last = -1;
          let still = 0;
          const tick = () => {
            still = el.scrollHeight === last ? still + 1 : 0;
            last = el.scrollHeight;
            if (still >= 10) resolve();
            else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        }),
    );
    await list.evaluate((el) => el.scrollTo(0, 0));
    await list.evaluate((el) => el.dispatchEvent(new Event('scroll')));
    await expect.poll(fromBottom).toBeGreaterThan(160);
    const top = await list.evaluate((el) => el.scrollTop);

    const box = a.getByRole('region', { name: '#general' }).getByRole('textbox', { name: 'Message' });
    await box.fill('Standup moved to ten');
    await box.press('Enter');
    const jump = b.getByRole('button', { name: 'Jump to 1 new message' });
    await jump.waitFor({ timeout: 15_000 });
    expect(await jump.textContent()).toBe('1 new message');
    expect(Math.abs((await list.evaluate((el) => el.scrollTop)) - top)).toBeLessThan(5);
    await jump.click();
    await expect.poll(fromBottom).toBeLessThan(5);
    await message(b, 'Standup moved to ten').waitFor();
    await expect.poll(() => jump.count()).toBe(0);
  });

  it('a draft survives a reload and is gone after signing out', async () => {
    const a = ada.page;
    await a.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# launch/ }).click();
    const box = () => a.getByRole('region', { name: '#launch' }).getByRole('textbox', { name: 'Message' });
    await box().fill('half-written launch note');
    await a.reload();
    await expect.poll(() => box().inputValue(), { timeout: 15_000 }).toBe('half-written launch note');

    await a.getByRole('button', { name: 'Account · @ada' }).click();
    await a.getByRole('menuitem', { name: 'Sign out (@ada)' }).click();
    await a.waitForURL(/\/login$/);
    await signInByPassword(a, server.origin);
    await a.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# launch/ }).click();
    await expect.poll(() => box().inputValue(), { timeout: 15_000 }).toBe('');
  });

  it('edits reach the other side, a second edit starts from the newest text, and a confirmed delete removes the row', async () => {
    const a = ada.page;
    const b = bruno.page;
    await a.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# launch/ }).click();
    await b.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# launch/ }).click();
    const aMain = a.getByRole('region', { name: '#launch' });
    const bMain = b.getByRole('region', { name: '#launch' });
    const box = aMain.getByRole('textbox', { name: 'Message' });
    await box.fill('Launch plan v1');
    await box.press('Enter');
    const row = (main: typeof aMain, text: string) => main.getByRole('article').filter({ hasText: text });
    await expect.poll(() => row(aMain, 'Launch plan v1').count(), { timeout: 15_000 }).toBe(1);
    await row(bMain, 'Launch plan v1').waitFor({ timeout: 15_000 });

    const edit = async (from: string, to: string) => {
      const r = row(aMain, from);
      await r.hover();
      await r.getByRole('button', { name: 'Edit' }).click();
      const area = aMain.getByRole('textbox', { name: 'Edit message' });
      expect(await area.inputValue()).toBe(from);
      await area.fill(to);
      await aMain.getByRole('button', { name: 'Save' }).click();
    };
    await edit('Launch plan v1', 'Launch plan v2');
    await row(bMain, 'Launch plan v2').getByText('(edited)').waitFor({ timeout: 15_000 });
    await row(aMain, 'Launch plan v2').waitFor({ timeout: 15_000 });
    await edit('Launch plan v2', 'Launch plan v3');
    await row(bMain, 'Launch plan v3').waitFor({ timeout: 15_000 });

    a.once('dialog', (dialog) => void dialog.accept());
    const r = row(aMain, 'Launch plan v3');
    await r.hover();
    await r.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => row(bMain, 'Launch plan v3').count(), { timeout: 15_000 }).toBe(0);
    await expect.poll(() => row(aMain, 'Launch plan v3').count(), { timeout: 15_000 }).toBe(0);
  });

  it('a long history renders only a window of rows, and loading older messages keeps the reader\'s place', async () => {
    const a = ada.page;
    const id = await a.evaluate(async () => {
      const post = async (path: string, body: unknown) => {
        const res = await fetch('/api' + path, { method: 'POST', credentials: 'include', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
        if (!res.ok) throw new Error(path + ' ' + res.status);
        return res.json() as Promise<{ id: string }>;
      };
      const { id } = await post('/conversations', { kind: 'channel', name: 'history-' + Date.now() });
      for (let i = 1; i <= 120; i++) {
        await post(`/conversations/${id}/messages`, { bodyMd: 'History ' + String(i).padStart(3, '0'), parentId: null, attachments: [], clientMessageId: 'm_hist' + i });
      }
      return id;
    });
    await a.goto(server.origin + '/c/' + id);
    const main = a.getByRole('main');
    const list = main.getByRole('log', { name: 'Messages' }).first();
    await main.getByText('History 120').waitFor({ timeout: 15_000 });
    expect(await list.getByRole('article').count()).toBeLessThan(60);

    // Where the oldest message of the newest page sits in the list, found and measured in one turn of the
    // page: the list may redraw its rows (and load the older page) between two separate reads.
    const anchorOffset = () =>
      list.evaluate((el) => {
        const row = [...el.querySelectorAll('[data-message-id]')].find((r) => r.textContent?.includes('History 071'));
        return row ? row.getBoundingClientRect().top - el.getBoundingClientRect().top : null;
      });
    // The place once it holds over a few frames: under load a read can fall between the rows' measures.
    const settledAnchorOffset = () => whenStill(a, anchorOffset, { ready: (place) => place !== null });
    // The older page is held back until the place at the top has been read, so that place is the one the
    // reader had before the older messages came.
    let releaseOlder!: () => void;
    const olderHeld = new Promise<void>((resolve) => (releaseOlder = resolve));
    const olderPage = (url: URL) => url.pathname === `/api/conversations/${id}/messages` && /(^|&)before(Seq)?=/.test(url.search.slice(1));
    await a.route(olderPage, async (route) => {
      await olderHeld;
      await route.continue();
    });
    const offset = { before: null as number | null, after: null as number | null };
    await list.evaluate((el) => el.scrollTo(0, 0));
    offset.before = await settledAnchorOffset();
    releaseOlder();
    await list.evaluate((el) => el.dispatchEvent(new Event('scroll')));
    // The older page arrives above; the message that was on top stays there.
    await expect.poll(async () => (await list.evaluate((el) => el.scrollTop)) > 0, { timeout: 15_000 }).toBe(true);
    offset.after = await settledAnchorOffset();
    await a.unroute(olderPage);
    expect(Math.abs(offset.after! - offset.before!)).toBeLessThan(80);
    expect(await list.getByRole('article').count()).toBeLessThan(60);
  });
});
