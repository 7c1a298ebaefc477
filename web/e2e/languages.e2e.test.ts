// The page in another language, as a person switches to it with the language picker in the settings:
// Arabic reads right to left with the rail and sidebar on the right, and neither Arabic nor Japanese
// leaves English on the conversation, the board or the settings; the choice survives a reload and
// reaches another browser through the account.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { EN_STRINGS } from '../src/shared/i18n/en';
import { COMPILED_STRINGS } from '../src/shared/i18n/compiled';
import type { LanguageCode } from '../src/shared/i18n/languages';
import { englishLeft, englishMatchers } from './english-left';
import { openBrowser, openSignedIn, rowsStill, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  await ada.page.setViewportSize({ width: 1280, height: 800 });
});

afterAll(async () => {
  await ada?.close();
  await server.dispose();
});

/** The picker's label in the language the page shows now. */
function languageWord(lang: LanguageCode): string {
  const english = EN_STRINGS['ui.language'] ?? 'Language';
  return lang === 'en' ? english : (COMPILED_STRINGS[lang]?.['ui.language'] ?? english);
}

async function openSettings(page: Page) {
  await page.goto(server.origin + '/settings');
  await page.locator('.tw-language-picker').waitFor();
}

/** Picks a language in the settings' picker and waits for its texts and for the account to have it. */
async function pickLanguage(page: Page, from: LanguageCode, to: Exclude<LanguageCode, 'en'>) {
  await openSettings(page);
  const chunk = page.waitForResponse((r) => new RegExp(`/assets/${to}-[^/]*\\.js$`).test(r.url()));
  const saved = page.waitForResponse((r) => r.url().endsWith('/api/me/language') && r.request().method() === 'POST');
  await page.getByRole('combobox', { name: languageWord(from) }).selectOption(to);
  await chunk;
  expect((await saved).ok()).toBe(true);
  await page.waitForFunction((lang) => document.documentElement.lang === lang, to);
  await expect.poll(() => page.getByRole('combobox', { name: languageWord(to) }).inputValue()).toBe(to);
}

const SCREENS = {
  conversation: async (page: Page) => {
    await page.goto(server.origin + '/');
    await page.waitForURL(/\/c\/[^/]+$/);
    await page.locator('.msg-body').first().waitFor();
  },
  board: async (page: Page) => {
    await page.goto(server.origin + '/board');
    await page.locator('.board-col').first().waitFor();
    await page.locator('.board-card-open').first().waitFor();
  },
  settings: openSettings,
} satisfies Record<string, (page: Page) => Promise<void>>;

type Screen = keyof typeof SCREENS;

/** The English texts still shown on each screen, by screen (an empty list where there is none). */
async function englishByScreen(page: Page, lang: Exclude<LanguageCode, 'en'>, screens: readonly Screen[]) {
  const matchers = await englishMatchers(lang);
  const found: Partial<Record<Screen, string[]>> = {};
  for (const screen of screens) {
    await SCREENS[screen](page);
    found[screen] = await englishLeft(page, matchers);
  }
  const left = Object.entries(found).filter(([, texts]) => texts.length > 0);
  // The list is what is left for the translators; it is printed as well as failed on.
  if (left.length > 0) console.log(`English left in ${lang}:\n` + left.map(([s, texts]) => `  ${s}: ${JSON.stringify(texts)}`).join('\n'));
  return found;
}

type Box = { x: number; y: number; width: number; height: number };
async function box(page: Page, selector: string): Promise<Box> {
  const b = await page.locator(selector).first().boundingBox();
  if (!b) throw new Error(`${selector} has no box`);
  return b;
}

describe('the page in Arabic', () => {
  it('reads right to left once Arabic is picked: the rail at the right edge, the sidebar beside it, the content on the left', async () => {
    const page = ada.page;
    await pickLanguage(page, 'en', 'ar');
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual(['ar', 'rtl']);
    await SCREENS.conversation(page);
    const rail = await box(page, '.ws-rail');
    const sidebar = await box(page, '#workspace-sidebar');
    const content = await box(page, 'main.tw-content');
    const width = page.viewportSize()!.width;
    expect(Math.round(rail.x + rail.width)).toBe(width);
    expect(sidebar.x + sidebar.width).toBeLessThanOrEqual(rail.x + 1);
    expect(content.x + content.width).toBeLessThanOrEqual(sidebar.x + 1);
    expect(content.x).toBeLessThan(2);
    // A message's avatar sits at its start, on the right of its text.
    const avatar = await box(page, '.msg .msg-avatar');
    const text = await box(page, '.msg .msg-main');
    expect(avatar.x).toBeGreaterThanOrEqual(text.x + text.width - 1);
  });

  it('widens the sidebar when its handle is dragged to the left or moved with Arrow Left', async () => {
    const page = ada.page;
    const before = (await box(page, '#workspace-sidebar')).width;
    const handle = await box(page, '.sidebar-handle');
    const y = handle.y + handle.height / 2;
    await page.mouse.move(handle.x + handle.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2 - 20, y, { steps: 2 });
    await page.mouse.move(handle.x + handle.width / 2 - 40, y, { steps: 2 });
    await page.mouse.up();
    await expect.poll(async () => Math.round((await box(page, '#workspace-sidebar')).width)).toBe(Math.round(before + 40));
    await page.locator('.sidebar-handle').press('ArrowLeft');
    await expect.poll(async () => Math.round((await box(page, '#workspace-sidebar')).width)).toBe(Math.round(before + 56));
    await page.locator('.sidebar-handle').press('ArrowRight');
    await expect.poll(async () => Math.round((await box(page, '#workspace-sidebar')).width)).toBe(Math.round(before + 40));
  });

  it('opens a thread on the left of the conversation and widens it when its edge is dragged to the right', async () => {
    const page = ada.page;
    // The rows around the list's first screen are drawn after it is painted, and the first chip can be
    // among them: it is clicked once the rows stand still, not while they are put in and moved.
    await rowsStill(page);
    await page.locator('.thread-chip').first().click();
    const pane = page.locator('.thread-pane');
    await pane.waitFor();
    const thread = await box(page, '.thread-pane');
    const list = await box(page, '.conv-main');
    expect(thread.x + thread.width).toBeLessThanOrEqual(list.x + 1);
    const edge = await box(page, '.thread-pane .pane-edge');
    // The pane's inner edge is its right side here; dragging it away from the pane's side widens it.
    expect(Math.abs(edge.x + edge.width / 2 - (thread.x + thread.width))).toBeLessThan(4);
    const y = edge.y + edge.height / 2;
    await page.mouse.move(edge.x + edge.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(edge.x + edge.width / 2 + 30, y, { steps: 3 });
    await page.mouse.up();
    await expect.poll(async () => Math.round((await box(page, '.thread-pane')).width)).toBe(Math.round(thread.width + 30));
  });

  it('shows no English on the conversation, the board or the settings', async () => {
    const found = await englishByScreen(ada.page, 'ar', ['conversation', 'board', 'settings']);
    expect(found).toEqual({ conversation: [], board: [], settings: [] });
  });

  it('keeps the choice over a reload', async () => {
    const page = ada.page;
    await openSettings(page);
    await page.reload();
    await page.getByRole('combobox', { name: languageWord('ar') }).waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir, localStorage.getItem('tw:language')])).toEqual([
      'ar',
      'rtl',
      'ar',
    ]);
    expect(await page.getByRole('combobox', { name: languageWord('ar') }).inputValue()).toBe('ar');
  });
});

describe('the page in Japanese', () => {
  it('reads left to right again and shows no English on the board, the settings or a conversation', async () => {
    const page = ada.page;
    await pickLanguage(page, 'ar', 'ja');
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual(['ja', 'ltr']);
    const found = await englishByScreen(page, 'ja', ['board', 'settings', 'conversation']);
    expect(found).toEqual({ board: [], settings: [], conversation: [] });
  });

  it('reaches a second browser signed in as the same person through the account', async () => {
    const other = await openSignedIn(server.origin);
    try {
      await other.page.waitForFunction(() => document.documentElement.lang === 'ja');
      expect(await other.page.evaluate(() => localStorage.getItem('tw:language'))).toBe('ja');
      await openSettings(other.page);
      expect(await other.page.getByRole('combobox', { name: languageWord('ja') }).inputValue()).toBe('ja');
    } finally {
      await other.close();
    }
  });
});
