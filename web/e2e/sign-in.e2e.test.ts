// Boot and sign-in in a real browser against the substitute server: a cookie
// session by password and by device code, kept across a reload, ended by
// signing out.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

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
});

afterEach(async () => {
  await browser?.close();
  browser = null;
});

async function meStatus(): Promise<number> {
  return page.evaluate(async () => (await fetch('/api/me', { credentials: 'include' })).status);
}

async function expectSignedInFrame(): Promise<void> {
  await page.waitForURL(/\/c\/[^/]+$/);
  await page.getByRole('button', { name: 'Account · @ada' }).waitFor({ state: 'visible' });
}

/**
 * Waits until the server's page in the window the sign-in opened says "Approved", or the window is gone:
 * the signed-in page may close it as soon as it has its session, so on a slow machine it can be gone
 * before its heading is seen. What the approval led to is checked on the page after it.
 */
async function approvedOrClosed(popup: Page): Promise<'approved' | 'closed'> {
  const closed = new Promise<'closed'>((resolve) => {
    popup.once('close', () => resolve('closed'));
    if (popup.isClosed()) resolve('closed');
  });
  const approved = popup
    .getByRole('heading', { name: 'Approved' })
    .waitFor()
    .then(() => 'approved' as const);
  const first = await Promise.race([approved, closed]);
  approved.catch(() => undefined);
  return first;
}

describe('sign-in in a browser', () => {
  it('boots signed out to the sign-in page, signs in by password, keeps the session over a reload and signs out', async () => {
    await page.goto(server.origin + '/');
    await page.waitForURL(/\/login$/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toMatch(/^(light|dark)$/);

    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByLabel('Password').fill('not the password');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Wrong email or password.' }).waitFor();

    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expectSignedInFrame();
    expect(await meStatus()).toBe(200);

    await page.reload();
    await expectSignedInFrame();

    await page.getByRole('button', { name: 'Account · @ada' }).click();
    await page.getByRole('menuitem', { name: 'Sign out (@ada)' }).click();
    await page.waitForURL(/\/login$/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    expect(await meStatus()).toBe(401);
    await page.goto(server.origin + '/members');
    await page.waitForURL(/\/login$/);
  });

  it('sends a signed-out visit to the console through sign-in and back', async () => {
    await page.goto(server.origin + '/admin');
    await page.waitForURL(/\/login\?next=%2Fadmin$/);
    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForURL(/\/admin$/);
  });

  it('signs in by device code, approved on the server page the sign-in opens', async () => {
    await server.control('/controls', { authConfig: { localAccount: false, vellicorLogin: true } });
    await page.goto(server.origin + '/login');
    const popupOpened = page.context().waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in or sign up with email' }).click();
    const popup = await popupOpened;
    const code = (await page.getByTestId('approval-code').textContent())?.trim() ?? '';
    expect(code).not.toBe('');
    await popup.waitForURL(/\/activate\?/);
    expect(await popup.getByLabel('Approval code').inputValue()).toBe(code);
    await popup.getByLabel('E-mail').fill(DEMO_EMAIL);
    await popup.getByLabel('Password').fill(DEMO_PASSWORD);
    await popup.getByRole('button', { name: 'Approve' }).click();
    await approvedOrClosed(popup);
    await expectSignedInFrame();
    await page.reload();
    await expectSignedInFrame();
  });

  it('signs in through the provider page in the same window, and shows a cancelled one on its button', async () => {
    await server.control('/controls', { authConfig: { googleLogin: true } });
    await page.goto(server.origin + '/login');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.waitForURL(/\/auth\/provider\/google\?/);
    // The stand-in page checks its form before any button sends it.
    await page.getByLabel('E-mail').fill(DEMO_EMAIL);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.waitForURL(/\/login\?error=google_cancelled/);
    await page.getByRole('alert').filter({ hasText: 'Google sign-in was cancelled.' }).waitFor();

    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.waitForURL(/\/auth\/provider\/google\?/);
    await page.getByLabel('E-mail').fill(DEMO_EMAIL);
    await page.getByLabel(/^Password/).fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Continue' }).click();
    await expectSignedInFrame();
  });

  it('a device sign-in through a provider with a new address makes an account and leads to a new team', async () => {
    await server.control('/controls', { authConfig: { localAccount: false, vellicorLogin: true } });
    await page.goto(server.origin + '/login');
    const popupOpened = page.context().waitForEvent('page');
    await page.getByRole('button', { name: 'Continue with GitHub' }).click();
    const popup = await popupOpened;
    await popup.waitForURL(/\/activate\?.*provider=github/);
    await popup.getByLabel('E-mail of your GitHub account').fill('newcomer@example.test');
    await popup.getByRole('button', { name: 'Approve' }).click();
    await approvedOrClosed(popup);
    await page.waitForURL(/\/new-team$/);
    expect(await page.evaluate(async () => ((await (await fetch('/api/me')).json()) as { user: { email: string } }).user.email)).toBe(
      'newcomer@example.test',
    );
  });

  it('shows a denied device sign-in and closes the window it opened', async () => {
    await server.control('/controls', { authConfig: { localAccount: false, vellicorLogin: true } });
    await page.goto(server.origin + '/login');
    const popupOpened = page.context().waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in or sign up with email' }).click();
    const popup = await popupOpened;
    const code = (await page.getByTestId('approval-code').textContent())?.trim() ?? '';
    await popup.waitForURL(/\/activate\?/);
    const closed = popup.waitForEvent('close');
    await server.control('/device/approve', { userCode: code, email: DEMO_EMAIL, deny: true });
    await page.getByRole('alert').filter({ hasText: 'Approval was denied.' }).waitFor();
    await closed;
    expect(page.url()).toMatch(/\/login$/);
  });
});
