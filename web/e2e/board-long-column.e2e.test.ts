// A column of a hundred and more cards: every card is reachable by scrolling the column and by the keyboard,
// and a card dropped on the column lands at its end.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { gotoLive, openSignedIn, TestServer } from './harness';

const CARDS = 140;
const server = new TestServer();
let ada: Awaited<ReturnType<typeof openSignedIn>>;

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  // The long column's cards, made one after another so that each goes to the end of the column.
  await ada.page.evaluate(async (count) => {
    for (let i = 1; i <= count; i++) {
      const res = await fetch('/api/tasks', {
        method: 'POST',
        credentials: 'include',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ title: `Long column card ${String(i).padStart(3, '0')}`, status: 'in_progress', assignees: [] }),
      });
      if (!res.ok) throw new Error(`task ${i}: ${res.status}`);
    }
  }, CARDS);
});

afterAll(async () => {
  await ada?.close();
  await server.dispose();
});

const column = (page: Page) => page.getByRole('region', { name: 'In progress', exact: true });
const cards = (page: Page) => column(page).getByRole('listitem');

/** Opens the board and waits until the column's list holds as many cards as its head counts. */
async function openBoard(page: Page): Promise<number> {
  await gotoLive(page, server.origin + '/board');
  await column(page).getByRole('button', { name: /^Long column card 001/ }).waitFor();
  return page.waitForFunction(() => {
    const col = [...document.querySelectorAll('section.board-col')].find((s) => s.getAttribute('aria-label') === 'In progress');
    const counted = Number(col?.querySelector('.board-col-count')?.textContent);
    return counted > 0 && col!.querySelectorAll('.board-card').length === counted ? counted : false;
  }).then((handle) => handle.jsonValue() as Promise<number>);
}

/** Resolves once the element shows inside its scrolled list. */
const shownInList = (target: Locator) =>
  target.evaluate(
    (el) =>
      new Promise<void>((resolve) => {
        const seen = new IntersectionObserver(
          (entries) => {
            if (entries.some((e) => e.isIntersecting)) {
              seen.disconnect();
              resolve();
            }
          },
          { root: el.closest('.board-cards') },
        );
        seen.observe(el);
      }),
  );

describe('a long column', () => {
  it('shows its last card when scrolled to its end', async () => {
    const count = await openBoard(ada.page);
    expect(count).toBeGreaterThanOrEqual(CARDS);
    const last = cards(ada.page).last();
    expect(await last.textContent()).toMatch(/^Long column card 140/);
    await column(ada.page).getByRole('heading').scrollIntoViewIfNeeded();
    const box = (await column(ada.page).locator('.board-cards').boundingBox())!;
    await ada.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const shown = shownInList(last);
    await ada.page.mouse.wheel(0, 200_000);
    await shown;
  });

  it('reaches its last card by the keyboard, one card after another', async () => {
    const count = await openBoard(ada.page);
    await column(ada.page).getByRole('button', { name: /^Long column card 001/ }).focus();
    const first = await ada.page.evaluate(() => document.activeElement?.closest('.board-card') !== null);
    expect(first).toBe(true);
    const at = await ada.page.evaluate(() => [...document.activeElement!.closest('.board-cards')!.children].indexOf(document.activeElement!.closest('li')!));
    for (let i = at; i < count - 1; i++) await ada.page.keyboard.press('Tab');
    expect(await ada.page.evaluate(() => document.activeElement?.textContent ?? '')).toMatch(/^Long column card 140/);
    // The focused card is scrolled into the column's view.
    await shownInList(cards(ada.page).last());
  });

  it('puts a card dropped on the column after its last card', async () => {
    await openBoard(ada.page);
    const title = `Card to drop ${Date.now()}`;
    await ada.page.evaluate(async (title) => {
      await fetch('/api/tasks', { method: 'POST', credentials: 'include', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ title, status: 'backlog', assignees: [] }) });
    }, title);
    const source = ada.page.getByRole('region', { name: 'Backlog', exact: true }).getByRole('listitem').filter({ hasText: title });
    await source.scrollIntoViewIfNeeded();
    const from = (await source.boundingBox())!;
    await ada.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await ada.page.mouse.down();
    await ada.page.mouse.move(from.x + from.width / 2 + 8, from.y + from.height / 2 + 8, { steps: 4 });
    // The column's foot, below its cards: a drop there appends.
    await column(ada.page).getByRole('button', { name: 'Add task', exact: true }).last().scrollIntoViewIfNeeded();
    const foot = (await column(ada.page).getByRole('button', { name: 'Add task', exact: true }).last().boundingBox())!;
    await ada.page.mouse.move(foot.x + foot.width / 2, foot.y + foot.height / 2, { steps: 8 });
    await ada.page.mouse.up();
    await cards(ada.page).last().locator('.board-card-title', { hasText: title }).waitFor({ timeout: 15_000 });
    expect(await cards(ada.page).nth(-2).textContent()).toMatch(/^Long column card 140/);
  });
});
