// Layers the conversation screens take from the frame, in a real browser: the
// notification drawer's backdrop and panel, and the narrow-window scrim, which
// is gone once the window is wide again even when the drawer was left open.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  await signInByPassword(page, server.origin);
  await page.locator('.side-item.active').first().waitFor();
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

function zIndex(selector: string): Promise<string> {
  return page.evaluate((selector) => getComputedStyle(document.querySelector(selector)!).zIndex, selector);
}

describe('the notification drawer', () => {
  it('lays its backdrop just under its panel, over menus and tooltips', async () => {
    await page.getByRole('button', { name: /^Notifications/ }).click();
    await page.locator('.tw-modal-pop.tw-drawer').waitFor();
    expect(await zIndex('.tw-drawer-backdrop')).toBe('90');
    expect(await zIndex('.tw-modal-pop.tw-drawer')).toBe('91');
    await page.keyboard.press('Escape');
    await page.locator('.tw-modal-pop.tw-drawer').waitFor({ state: 'detached' });
  });
});

describe('the narrow-window scrim', () => {
  it('covers the page while the drawer is open and is gone once the window is wide again', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    await page.locator('.mobile-menu').click();
    await page.locator('.shell.drawer-open').waitFor();
    const narrow = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.drawer-scrim')!);
      return { display: style.display, z: style.zIndex, background: style.backgroundColor };
    });
    expect(narrow).toEqual({ display: 'block', z: '49', background: 'rgba(0, 0, 0, 0.32)' });

    // Widened with the drawer still open: rail and sidebar are back in their
    // columns, and nothing covers the page or catches its clicks.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('.shell.drawer-open').waitFor();
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('.drawer-scrim')!).display)).toBe('none');
    const hit = await page.evaluate(() => {
      const r = document.querySelector('.tw-content')!.getBoundingClientRect();
      const el = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return !!el && !el.classList.contains('drawer-scrim') && !!el.closest('.tw-content');
    });
    expect(hit).toBe(true);
  });
});
