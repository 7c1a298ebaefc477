// What the composer shows against where the user is, in a real browser: a list at its foot stays there when
// the composer under it grows (an attachment chip, an upload's error line), and an upload's error line goes
// with the attempt that failed (the next send, another conversation) instead of staying on.
import type { Locator, Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openChannel, openSignedIn, rowsStill, sendFromComposer, TestServer, whenStill } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  page = ada.page;
});

afterEach(async () => {
  await page.unrouteAll({ behavior: 'ignoreErrors' });
});

afterAll(async () => {
  await ada?.close();
  await server.dispose();
});

const UPLOAD_FAILED = 'File upload failed. Please try again.';
const notes = (name = 'notes.txt') => ({ name, mimeType: 'text/plain', buffer: Buffer.from('release notes\n') });
const fileInput = (region: Locator) => region.getByTestId('composer-file');
const errorLine = (region: Locator) => region.getByRole('alert').filter({ hasText: UPLOAD_FAILED });

/** Every upload from now on is refused by the server. */
async function failUploads(): Promise<void> {
  await page.route('**/api/uploads', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"internal"}' }));
}

/**
 * How far the newest row's bottom edge is below the list's visible bottom edge (0 or less: in view), and how
 * far the list is from its foot, once both have stood still for a few frames.
 */
async function newestRowBelowEdge(region: Locator): Promise<{ hidden: number; fromFoot: number }> {
  const list = region.locator('.msg-list');
  return whenStill(page, () =>
    list.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const rows = [...el.querySelectorAll('[role="article"]')];
      const bottom = Math.max(...rows.map((r) => r.getBoundingClientRect().bottom));
      return { hidden: Math.round(bottom - box.bottom), fromFoot: Math.round(el.scrollHeight - el.scrollTop - el.clientHeight) };
    }),
  );
}

describe('the composer grows under a list at its foot', () => {
  it('an error line and an attachment chip leave the newest message in view', async () => {
    const main = await openChannel(page, 'engineering');
    await rowsStill(page);
    const newest = await sendFromComposer(main, `Nightly build is green ${Date.now()}`);
    await newest.waitFor();
    expect((await newestRowBelowEdge(main)).hidden).toBeLessThanOrEqual(1);

    await failUploads();
    await fileInput(main).setInputFiles(notes());
    await errorLine(main).waitFor();
    const withError = await newestRowBelowEdge(main);
    expect(withError.fromFoot).toBe(0);
    expect(withError.hidden).toBeLessThanOrEqual(1);

    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await fileInput(main).setInputFiles(notes('chip.txt'));
    await main.getByRole('button', { name: 'Remove attachment chip.txt' }).waitFor();
    const withChip = await newestRowBelowEdge(main);
    expect(withChip.fromFoot).toBe(0);
    expect(withChip.hidden).toBeLessThanOrEqual(1);
    await main.getByRole('button', { name: 'Remove attachment chip.txt' }).click();
  });
});

describe("an upload's error line belongs to the attempt that failed", () => {
  it('goes with the next send that succeeds', async () => {
    const main = await openChannel(page, 'engineering');
    await failUploads();
    await fileInput(main).setInputFiles(notes());
    await errorLine(main).waitFor();
    await sendFromComposer(main, `Sent without the file ${Date.now()}`);
    await expect.poll(() => errorLine(main).count()).toBe(0);
  });

  it('does not follow the user into another conversation, nor come back with them', async () => {
    let main = await openChannel(page, 'engineering');
    await failUploads();
    await fileInput(main).setInputFiles(notes());
    await errorLine(main).waitFor();

    const other = await openChannel(page, 'design');
    await other.getByRole('textbox', { name: 'Message' }).waitFor();
    expect(await errorLine(other).count()).toBe(0);
    expect(await page.getByRole('alert').filter({ hasText: UPLOAD_FAILED }).count()).toBe(0);

    main = await openChannel(page, 'engineering');
    await main.getByRole('textbox', { name: 'Message' }).waitFor();
    expect(await errorLine(main).count()).toBe(0);
  });

  it('a failure that comes in after the user moved on is not shown in the conversation they moved to', async () => {
    const main = await openChannel(page, 'engineering');
    let release: (() => void) | null = null;
    const held = new Promise<void>((resolve) => (release = resolve));
    let reached: () => void = () => {};
    const asked = new Promise<void>((resolve) => (reached = resolve));
    await page.route('**/api/uploads', async (route: Route) => {
      reached();
      await held;
      await route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"internal"}' });
    });
    await fileInput(main).setInputFiles(notes());
    await asked;

    const other = await openChannel(page, 'design');
    await other.getByRole('textbox', { name: 'Message' }).waitFor();
    const answered = page.waitForResponse((res) => new URL(res.url()).pathname === '/api/uploads');
    release!();
    await answered;
    // The failed answer has been handled once the page has drawn a few frames after it.
    await rowsStill(page);
    expect(await page.getByRole('alert').filter({ hasText: UPLOAD_FAILED }).count()).toBe(0);
  });
});
