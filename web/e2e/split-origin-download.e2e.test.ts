// The page on an origin of its own, apart from the chat server, as inside the
// desktop shell (a stand-in for the shell's injected interface puts the page in
// token mode): the file viewer's "Download" saves the file under its name, not
// a navigation to the server's address, which the shell would refuse.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeShell } from './fake-shell';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from './harness';

// Serves only the page: its own chat server is never asked.
const pageHost = new TestServer();
let api: TestServer;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

beforeAll(async () => {
  await pageHost.start();
  api = new TestServer({ TIDEWREN_ALLOWED_ORIGINS: pageHost.origin });
  await api.start();
  const res = await fetch(api.origin + '/api/auth/login', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD, session: 'token' }),
  });
  const { sessionToken } = (await res.json()) as { sessionToken: string };
  expect(sessionToken).toBeTruthy();
  browser = await openBrowser();
  page = browser.page;
  await page.addInitScript(installFakeShell, { origin: api.origin, token: sessionToken, updatesEnabled: false });
});

afterAll(async () => {
  await browser?.close();
  await api?.dispose();
  await pageHost.dispose();
});

describe('the file viewer with the server on another origin', () => {
  it('downloads a file under its own name', async () => {
    await page.goto(pageHost.origin + '/files');
    await page.getByRole('heading', { name: 'Files' }).waitFor({ timeout: 15_000 });
    const name = 'launch-checklist.md';
    await page.getByRole('button', { name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name });
    await viewer.waitFor();
    // The preview itself reads the file from the server's origin.
    await viewer.locator('.tw-viewer-markdown').waitFor({ timeout: 15_000 });

    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 15_000 }),
      viewer.getByRole('link', { name: 'Download' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe(name);
    // What was saved is the file the server holds (its address carries the file token).
    const href = (await viewer.getByRole('link', { name: 'Download' }).getAttribute('href'))!;
    expect(new URL(href).origin).toBe(api.origin);
    const served = await (await fetch(href)).text();
    expect(served).toContain('Launch checklist');
    expect(readFileSync(await download.path()).toString()).toBe(served);
    // The page stayed where it was.
    expect(new URL(page.url()).origin).toBe(pageHost.origin);
  });
});
