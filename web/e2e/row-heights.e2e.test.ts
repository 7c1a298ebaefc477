// Reopening a conversation in a real browser: its rows are drawn at the heights they had when it was last
// shown, so none of them moves once drawn; a first open, which can only estimate them, moves them as they
// are measured.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openSignedIn, pageApi, rowsStill, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openSignedIn>> | null = null;
let page: Page;
let conversationId = '';

/**
 * Records, from the document's start, every row of the list whose place changed after it was put in the
 * document, read from each change's old value: a row put in and moved before the observer's next turn (by
 * a measure in the same task) counts as well as one moved a frame later.
 */
const RECORD_ROW_MOVES = () => {
  const w = window as unknown as { __rowMoves: string[] };
  w.__rowMoves = [];
  const transformOf = (style: string | null) => /transform:\s*([^;]+)/.exec(style ?? '')?.[1]?.trim() ?? '';
  const isRow = (el: Node): el is HTMLElement => el instanceof HTMLElement && el.matches('.msg-list [data-index]');
  new MutationObserver((records) => {
    // Each row's places in this batch, in order: the old value of each change, then the place it has now.
    const places = new Map<HTMLElement, string[]>();
    for (const r of records) {
      if (r.type === 'attributes' && isRow(r.target)) {
        const seen = places.get(r.target) ?? [];
        seen.push(transformOf(r.oldValue));
        places.set(r.target, seen);
      }
    }
    for (const [el, seen] of places) {
      seen.push(el.style.transform);
      for (let i = 1; i < seen.length; i++) {
        if (seen[i] !== seen[i - 1]) w.__rowMoves.push(`${el.textContent?.slice(0, 30)}: ${seen[i - 1]} -> ${seen[i]}`);
      }
    }
  }).observe(document, { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['style'] });
};

const BODIES = Array.from({ length: 24 }, (_, i) =>
  i % 4 === 0 ? `Heights ${i}: ` + 'a line long enough to wrap across the list more than once. '.repeat(6).trim() : i % 5 === 0 ? `Heights ${i}\n\nsecond paragraph\n\nthird` : `Heights ${i}`,
);

const moves = () => page.evaluate(() => (window as unknown as { __rowMoves: string[] }).__rowMoves);

beforeAll(async () => {
  await server.start();
  browser = await openSignedIn(server.origin);
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 800 });
  ({ id: conversationId } = await pageApi<{ id: string }>(page, 'POST', '/conversations', { kind: 'channel', name: `heights-${Date.now()}` }));
  for (const [i, bodyMd] of BODIES.entries()) {
    await pageApi(page, 'POST', `/conversations/${conversationId}/messages`, { bodyMd, parentId: null, attachments: [], clientMessageId: `m_heights${i}` });
  }
  await page.addInitScript(RECORD_ROW_MOVES);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

describe('the rows of a conversation opened again', () => {
  it('are drawn where they stay, where a first open moves them as it measures them', async () => {
    const kept = () => page.evaluate((id) => !!JSON.parse(localStorage.getItem('tw:row-heights') ?? '{}')[id], conversationId);
    await page.goto(`${server.origin}/c/${conversationId}`);
    await page.locator('.msg-body', { hasText: 'Heights 23' }).waitFor();
    await rowsStill(page);
    // Nothing was kept for this conversation before: its rows were placed by estimate, then moved.
    expect((await moves()).length).toBeGreaterThan(0);
    await expect.poll(kept).toBe(true);

    await page.reload();
    await page.locator('.msg-body', { hasText: 'Heights 23' }).waitFor();
    await rowsStill(page);
    expect(await moves()).toEqual([]);
    // And the list opened at its foot, on the newest message.
    const foot = await page.evaluate(() => {
      const list = document.querySelector<HTMLElement>('.msg-list')!;
      return list.scrollHeight - list.scrollTop - list.clientHeight;
    });
    expect(foot).toBeLessThanOrEqual(2);
  });
});
