// The page in token mode, as inside the desktop shell, in a real browser: a
// stand-in for the shell's injected interface keeps the "keychain" in the
// browser's storage so it outlives reloads, and logs every command.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { fakeShellLog, installFakeShell } from './fake-shell';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

const shellLog = () => fakeShellLog(page);

beforeAll(async () => {
  await server.start();
});

afterAll(async () => {
  await server.dispose();
});

beforeEach(async () => {
  await server.control('/controls', { authConfig: {}, registrationOpen: false });
  browser = await openBrowser();
  page = browser.page;
  await page.addInitScript(installFakeShell, { origin: server.origin, secretDeleteDelayMs: 1500 });
});

afterEach(async () => {
  await browser?.close();
  browser = null;
});

describe('a token session through the shell interface', () => {
  it('boots in order, keeps the token in the keychain over a reload, and reloads after sign-out only once the delete was answered', async () => {
    await page.goto(server.origin + '/login');
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    expect(await shellLog()).toEqual([
      'load',
      'shell_config',
      'secret_get',
      'listen shell://link',
      'listen shell://secret-down',
      'listen shell://update',
      'listen shell://update-error',
      'shell_ready',
      'crash_take',
      // Once the application renders: the page's language and the dock badge.
      'language_set',
      'badge_set',
    ]);
    // No Apple in the shell, whatever the server offers.
    expect(await page.getByRole('button', { name: 'Continue with Apple' }).count()).toBe(0);

    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForURL(/\/c\/[^/]+$/);
    expect(await shellLog()).toContain('secret_set');
    const token = await page.evaluate(() => localStorage.getItem('fake-shell:secret'));
    expect(token).toBeTruthy();
    // The session is the token alone: the browser holds no session cookie.
    expect(await page.evaluate(async () => (await fetch('/api/me')).status)).toBe(401);

    await page.evaluate(() => localStorage.setItem('fake-shell:log', '[]'));
    await page.reload();
    await page.getByRole('button', { name: 'Account · @ada' }).waitFor();
    expect((await shellLog()).slice(0, 3)).toEqual(['load', 'shell_config', 'secret_get']);

    await page.evaluate(() => localStorage.setItem('fake-shell:log', '[]'));
    await page.getByRole('button', { name: 'Account · @ada' }).click();
    await page.getByRole('menuitem', { name: 'Sign out (@ada)' }).click();
    // The page is loaded afresh once the keychain delete was answered.
    await page.waitForFunction(() => (JSON.parse(localStorage.getItem('fake-shell:log') ?? '[]') as string[]).includes('load'), null, { timeout: 15_000 });
    await page.waitForURL(/\/login$/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    const log = await shellLog();
    const beforeLoad = log.slice(0, log.indexOf('load'));
    expect(beforeLoad[0]).toBe('secret_delete');
    expect(beforeLoad.filter((e) => e === 'secret_delete answered').length).toBe(beforeLoad.filter((e) => e === 'secret_delete').length);
    expect(await page.evaluate(() => localStorage.getItem('fake-shell:secret'))).toBeNull();
    const res = await fetch(server.origin + '/api/me', { headers: { authorization: 'Bearer ' + token } });
    expect(res.status).toBe(401);
  });

  it('warns once the keychain fails, and keeps the session in memory for this load', async () => {
    await page.goto(server.origin + '/login');
    await page.evaluate(() => localStorage.setItem('fake-shell:locked', '1'));
    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForURL(/\/c\/[^/]+$/);
    await page.getByRole('status').filter({ hasText: "Couldn't save your sign-in on this device." }).waitFor();
    await page.getByRole('button', { name: 'Account · @ada' }).waitFor();
    await page.getByRole('button', { name: 'Dismiss' }).click();
    expect(await page.getByText("Couldn't save your sign-in on this device.", { exact: false }).count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('fake-shell:secret'))).toBeNull();
  });
});
