// Long content in a real browser: an unbroken word or address wraps inside
// its row and never widens the message list; a code block with a long line
// scrolls inside itself.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;
let conversationId = '';
let sent = 0;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInByPassword(page, server.origin);
  await page.locator('.msg-list .msg').first().waitFor();
  conversationId = page.url().split('/c/')[1]!;
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

async function post(bodyMd: string): Promise<void> {
  sent += 1;
  await pageApi(page, 'POST', `/conversations/${conversationId}/messages`, {
    bodyMd,
    parentId: null,
    attachments: [],
    clientMessageId: `m_wrap${sent}`,
  });
}

function listWidths(): Promise<{ scroll: number; client: number }> {
  return page.evaluate(() => {
    const list = document.querySelector<HTMLElement>('.msg-list')!;
    return { scroll: list.scrollWidth, client: list.clientWidth };
  });
}

describe('long content in the message list', () => {
  it.each([
    ['a 300-character word', 'x'.repeat(300)],
    ['a long address', 'https://example.com/' + 'segment/'.repeat(40) + 'end'],
  ])('wraps %s inside its row', async (_label, bodyMd) => {
    await post(bodyMd);
    const body = page.locator('.msg-body', { hasText: bodyMd.slice(0, 40) }).last();
    await body.waitFor();
    const widths = await listWidths();
    expect(widths.scroll).toBe(widths.client);
    const box = await body.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const list = document.querySelector('.msg-list')!.getBoundingClientRect();
      return { right: r.right, listRight: list.right, height: r.height };
    });
    // The text stays inside the list and takes several lines.
    expect(box.right).toBeLessThanOrEqual(box.listRight);
    expect(box.height).toBeGreaterThan(40);
  });

  it('scrolls a code block with a long line inside itself', async () => {
    const line = 'const value = ' + 'a'.repeat(400) + ';';
    await post('```\n' + line + '\n```');
    const pre = page.locator('.msg-body pre', { hasText: 'const value' }).last();
    await pre.waitFor();
    const widths = await listWidths();
    expect(widths.scroll).toBe(widths.client);
    const code = await pre.evaluate((el) => ({
      scroll: el.scrollWidth,
      client: el.clientWidth,
      overflowX: getComputedStyle(el).overflowX,
      whiteSpace: getComputedStyle(el).whiteSpace,
    }));
    expect(code.overflowX).toBe('auto');
    expect(code.whiteSpace).toBe('pre');
    expect(code.scroll).toBeGreaterThan(code.client);
  });
});

describe('form controls', () => {
  it('take the page font: buttons, inputs and text areas have the body font family', async () => {
    const fonts = await page.evaluate(() => {
      // Bare controls, with no class of their own: only the frame styles speak.
      const out: Record<string, string> = { body: getComputedStyle(document.body).fontFamily };
      for (const tag of ['button', 'input', 'textarea', 'select']) {
        const el = document.createElement(tag);
        document.body.appendChild(el);
        out[tag] = getComputedStyle(el).fontFamily;
        el.remove();
      }
      return out;
    });
    expect(fonts.body).toContain('Geist');
    expect(fonts).toEqual({ body: fonts.body, button: fonts.body, input: fonts.body, textarea: fonts.body, select: fonts.body });
  });
});
