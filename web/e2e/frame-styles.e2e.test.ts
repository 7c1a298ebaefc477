// The frame's look in a real browser: the brand treatments of the rail and
// the sidebar in a wide window, and the narrow-window drawer (rail strip,
// sidebar panel, scrim) at a phone's width.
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
  await page.locator('.ws-chip.active').waitFor();
  await page.locator('.side-item.active').first().waitFor();
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

type Styles = Record<string, string>;

function styleOf(selector: string, names: string[]): Promise<Styles> {
  return page.evaluate(
    ({ selector, names }) => {
      const el = document.querySelector(selector);
      if (!el) throw new Error('no element ' + selector);
      const style = getComputedStyle(el);
      return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n)]));
    },
    { selector, names },
  );
}

function box(selector: string): Promise<{ x: number; y: number; width: number; height: number }> {
  return page.evaluate((selector) => {
    const r = document.querySelector(selector)!.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, selector);
}

describe('the frame in a wide window', () => {
  it('fills the active workspace chip and the active sidebar item with the brand gradients', async () => {
    const chip = await styleOf('.ws-chip.active', ['background-image', 'color', 'box-shadow']);
    expect(chip['background-image']).toMatch(/^linear-gradient\(120deg, rgb\(79, 70, 229\) 0%, rgb\(124, 58, 237\) 50%, rgb\(219, 39, 119\) 100%\)$/);
    expect(chip.color).toBe('rgb(255, 255, 255)');
    expect(chip['box-shadow']).toContain('rgba(124, 58, 237, 0.55)');

    const item = await styleOf('.side-item.active', ['background-image']);
    expect(item['background-image']).toContain('linear-gradient(120deg, rgba(99, 102, 241, 0.12)');

    expect((await styleOf('.shell > .ws-rail', ['background-color']))['background-color']).toBe('rgb(239, 239, 237)');
    expect((await styleOf('.shell .sidebar', ['background-color']))['background-color']).toBe('rgb(251, 251, 250)');
  });

  it('draws the top bar translucent with its brand line, and the brand name in gradient lettering', async () => {
    const bar = await styleOf('.tw-topbar', ['backdrop-filter', 'border-image-source', 'background-color']);
    expect(bar['backdrop-filter']).toBe('blur(14px) saturate(1.4)');
    expect(bar['border-image-source']).toMatch(/^linear-gradient\(90deg, rgba\(0, 0, 0, 0\), rgb\(99, 102, 241\), rgb\(139, 92, 246\), rgb\(236, 72, 153\), rgba\(0, 0, 0, 0\)\)$/);
    expect(bar['background-color']).toMatch(/0\.82\)$/);
    const brand = await styleOf('.tw-topbar .brand', ['font-weight', 'text-transform', 'letter-spacing', 'background-clip', 'font-family']);
    expect(brand).toMatchObject({ 'font-weight': '600', 'text-transform': 'lowercase', 'background-clip': 'text' });
    expect(brand['font-family']).toContain('JetBrains Mono Variable');
  });

  it('rings the focused top-bar search with the brand ring', async () => {
    await page.locator('input[type="search"]').focus();
    const field = await styleOf('.tw-topbar-search:has(> input)', ['box-shadow']);
    expect(field['box-shadow']).toContain('rgba(124, 58, 237, 0.35)');
    await page.locator('input[type="search"]').blur();
  });

  it('lays the notification drawer over menus and popovers, under the toasts', async () => {
    await page.getByRole('button', { name: /^Notifications/ }).click();
    await page.locator('.tw-modal-pop.tw-drawer').waitFor();
    expect((await styleOf('.tw-modal-pop.tw-drawer', ['z-index']))['z-index']).toBe('91');
    expect((await styleOf('.tw-toast-host', ['z-index']))['z-index']).toBe('100');
    await page.keyboard.press('Escape');
    await page.locator('.tw-modal-pop.tw-drawer').waitFor({ state: 'detached' });
  });

  it.each([
    ['tw-z-card', '50'],
    ['tw-hovercard', '50'],
    ['tw-modal-backdrop', '60'],
    ['tw-modal-pop', '61'],
    ['tw-z-pop', '70'],
    ['tw-z-menu', '80'],
    ['tw-z-tip', '80'],
    ['tw-tooltip', '80'],
    ['tw-toast-host', '100'],
    ['tw-notice-bar', '1000'],
  ])('stacks the overlay %s at %s', async (className, z) => {
    const value = await page.evaluate((className) => {
      const el = document.createElement('div');
      el.className = className;
      el.style.position = 'fixed';
      document.body.appendChild(el);
      const out = getComputedStyle(el).zIndex;
      el.remove();
      return out;
    }, className);
    expect(value).toBe(z);
  });

  it('puts the update offer at the foot, across every column, right-aligned in small text', async () => {
    const bar = await page.evaluate(() => {
      const shell = document.querySelector('.shell')!;
      shell.classList.add('has-statusbar');
      const el = document.createElement('div');
      el.className = 'tw-update-bar';
      el.textContent = 'Version 9.9.9 is available.';
      shell.appendChild(el);
      const style = getComputedStyle(el);
      const r = el.getBoundingClientRect();
      const out = { display: style.display, justify: style.justifyContent, size: style.fontSize, x: r.x, width: r.width, height: r.height, bottom: r.bottom };
      el.remove();
      shell.classList.remove('has-statusbar');
      return out;
    });
    expect(bar).toEqual({ display: 'flex', justify: 'flex-end', size: '12px', x: 0, width: 1280, height: 30, bottom: 800 });
  });
});

describe('the frame in a narrow window', () => {
  it('turns rail and sidebar into a drawer under the top bar that slides in over a scrim', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    expect((await styleOf('.sidebar-toggle', ['display'])).display).toBe('none');
    expect((await styleOf('.sidebar-handle', ['display'])).display).toBe('none');
    expect((await styleOf('.mobile-menu', ['display'])).display).not.toBe('none');
    expect((await box('.tw-topbar')).height).toBe(48);

    // Out of view to the left once the resize's slide has run.
    await page.waitForFunction(() => {
      const r = document.querySelector('.shell > .ws-rail')!.getBoundingClientRect();
      return r.x + r.width <= 0;
    });
    expect(await styleOf('.shell > .ws-rail', ['position', 'flex-direction'])).toEqual({ position: 'fixed', 'flex-direction': 'row' });

    await page.locator('.mobile-menu').click();
    await page.locator('.shell.drawer-open').waitFor();
    // Let the 0.22 s slide finish.
    await page.waitForFunction(() => document.querySelector('.shell > .ws-rail')!.getBoundingClientRect().x === 0);
    await page.waitForFunction(() => document.querySelector('.shell > .sidebar-pane')!.getBoundingClientRect().x === 0);

    const rail = await box('.shell > .ws-rail');
    expect(rail).toEqual({ x: 0, y: 48, width: 600, height: 52 });
    const pane = await box('.shell > .sidebar-pane');
    expect(pane.y).toBe(100);
    expect(pane.width).toBe(320);
    expect(pane.y + pane.height).toBe(800);

    const scrim = await styleOf('.drawer-scrim', ['z-index', 'background-color', 'position']);
    expect(scrim).toEqual({ 'z-index': '49', 'background-color': 'rgba(0, 0, 0, 0.32)', position: 'fixed' });
    expect((await styleOf('.shell > .sidebar-pane', ['z-index']))['z-index']).toBe('50');
    expect((await styleOf('.shell > .ws-rail', ['z-index']))['z-index']).toBe('51');

    await page.locator('.drawer-scrim').click({ position: { x: 580, y: 400 } });
    await page.locator('.shell.drawer-open').waitFor({ state: 'detached' });
  });

  it('keeps the sidebar panel at 86 % of a very narrow window', async () => {
    await page.setViewportSize({ width: 340, height: 700 });
    await page.locator('.mobile-menu').click();
    await page.waitForFunction(() => document.querySelector('.shell > .sidebar-pane')!.getBoundingClientRect().x === 0);
    expect((await box('.shell > .sidebar-pane')).width).toBeCloseTo(340 * 0.86, 0);
    expect((await styleOf('.tw-topbar .brand', ['display'])).display).toBe('none');
    expect((await styleOf('.tw-topbar', ['column-gap']))['column-gap']).toBe('4px');
    expect((await styleOf('.tw-topbar-end', ['column-gap']))['column-gap']).toBe('4px');
    await page.locator('.drawer-scrim').click({ position: { x: 330, y: 400 } });
    await page.locator('.shell.drawer-open').waitFor({ state: 'detached' });
  });

  it('lets the details pane cover everything below the top bar', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    // The rows are measured again after the resize and may still move under the pointer: the press is
    // repeated until the pane opens, and a pane that never opens still fails the case.
    await expect
      .poll(
        async () => {
          await page.locator('.msg-author').first().click();
          return page.locator('.tw-details').waitFor({ timeout: 2_000 }).then(() => true, () => false);
        },
        { timeout: 30_000, interval: 250 },
      )
      .toBe(true);
    expect(await box('.tw-details')).toEqual({ x: 0, y: 48, width: 600, height: 752 });
    await page.keyboard.press('Escape');
  });

  it('lets a dialog fill the narrow window', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    await page.locator('.mobile-menu').click();
    await page.getByRole('button', { name: 'Create a new workspace' }).click();
    await page.locator('.tw-modal-pop').waitFor();
    expect(await box('.tw-modal-pop')).toEqual({ x: 0, y: 0, width: 600, height: 800 });
    await page.keyboard.press('Escape');
    await page.locator('.tw-modal-pop').waitFor({ state: 'detached' });
  });
});
