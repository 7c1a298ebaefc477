// The spacing of a run of messages by one author in a real browser: every
// message of the run sits the same distance below the one before it, and the
// rows of the virtualised list leave no blank space between them.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, signInByPassword, TestServer, whenStill } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInByPassword(page, server.origin);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

interface RowBox {
  text: string;
  grouped: boolean;
  rowTop: number;
  rowBottom: number;
  boxTop: number;
  boxBottom: number;
  bodyTop: number;
  bodyBottom: number;
}

/** The boxes of the message rows whose body is one of the given texts, top to bottom. */
function rowBoxes(texts: string[]): Promise<RowBox[]> {
  return page.evaluate((texts) => {
    const out: RowBox[] = [];
    for (const row of document.querySelectorAll<HTMLElement>('.msg-list [data-index]')) {
      const item = row.querySelector<HTMLElement>('.msg');
      const body = item?.querySelector<HTMLElement>('.msg-body');
      const text = body?.textContent?.trim() ?? '';
      if (!item || !body || !texts.includes(text)) continue;
      const r = row.getBoundingClientRect();
      const m = item.getBoundingClientRect();
      const b = body.getBoundingClientRect();
      out.push({
        text,
        grouped: item.classList.contains('grouped'),
        rowTop: r.top,
        rowBottom: r.bottom,
        boxTop: m.top,
        boxBottom: m.bottom,
        bodyTop: b.top,
        bodyBottom: b.bottom,
      });
    }
    return out.sort((a, b) => a.rowTop - b.rowTop);
  }, texts);
}

describe('a run of messages by one author', () => {
  it('spaces every message of the run alike, one line or several, with no blank space between the rows', async () => {
    const conversationId = page.url().split('/c/')[1]!;
    // The channel's history is on screen before the run is written.
    await page.locator('.msg-list .msg').first().waitFor();
    const bodies = ['Rhythm one', 'Rhythm two', 'Rhythm three', 'Rhythm four, which is long enough to wrap. '.repeat(8).trim(), 'Rhythm five'];
    for (const [i, bodyMd] of bodies.entries()) {
      await pageApi(page, 'POST', `/conversations/${conversationId}/messages`, {
        bodyMd,
        parentId: null,
        attachments: [],
        clientMessageId: `m_rhythm${i}`,
      });
    }
    for (const text of bodies) await page.locator('.msg-body', { hasText: text }).waitFor();
    // Let the list measure the new rows and settle at the bottom: the rows stand still over a few frames.
    const rows = await whenStill(page, () => rowBoxes(bodies), { frames: 3 });

    expect(rows.map((r) => r.text)).toEqual(bodies);
    expect(rows.map((r) => r.grouped)).toEqual([false, true, true, true, true]);
    // The long message really is taller than one line.
    expect(rows[3]!.bodyBottom - rows[3]!.bodyTop).toBeGreaterThan(30);

    for (const [i, row] of rows.entries()) {
      // The message fills its row of the list: nothing blank below or above it.
      expect(Math.abs(row.boxTop - row.rowTop)).toBeLessThanOrEqual(0.5);
      expect(Math.abs(row.boxBottom - row.rowBottom)).toBeLessThanOrEqual(0.5);
      expect(row.rowBottom - row.rowTop).toBeGreaterThanOrEqual(40);
      if (i > 0) expect(Math.abs(row.rowTop - rows[i - 1]!.rowBottom)).toBeLessThanOrEqual(0.5);
    }
    const gaps = rows.slice(1).map((row, i) => row.bodyTop - rows[i]!.bodyBottom);
    for (const gap of gaps) expect(Math.abs(gap - gaps[0]!)).toBeLessThanOrEqual(1);
  });
});
