// Getting into a team in a real browser against the substitute server: a
// visitor signs up a new team and lands signed in on it; a
// forgotten password is reset through the link in the local mailbox.
import type { Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { afterFrames, DEMO_EMAIL, DEMO_PASSWORD, openBrowser, TestServer } from './harness';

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
  await server.control('/controls', { authConfig: {}, registrationOpen: true });
  browser = await openBrowser();
  page = browser.page;
});

afterEach(async () => {
  await browser?.close();
  browser = null;
});

async function fillAccountStep(fields: { name: string; handle: string; email: string; password: string }): Promise<void> {
  await page.getByRole('heading', { name: 'Create your account' }).waitFor();
  await page.getByLabel('Full name').fill(fields.name);
  await page.getByLabel('handle', { exact: true }).pressSequentially(fields.handle);
  await page.getByLabel('Email').fill(fields.email);
  await page.getByLabel('Password (8+ chars)').fill(fields.password);
}

async function signIn(email: string, password: string): Promise<void> {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

describe('sign-up in a browser', () => {
  it('goes from sign-in to sign-up, creates the team and its admin and lands signed in on it', async () => {
    await page.goto(server.origin + '/login');
    await page.getByRole('link', { name: 'Create one' }).click();
    await page.waitForURL(/\/signup$/);
    await page.getByText('Step 1 of 2').waitFor();
    await page.getByRole('textbox', { name: 'Name your workspace' }).fill('Lighthouse Crew');
    await page.getByRole('button', { name: 'Continue' }).click();

    await fillAccountStep({ name: 'Lin Keeper', handle: 'LinKeeper', email: 'lin@example.test', password: 'seven77' });
    expect(await page.getByLabel('handle', { exact: true }).inputValue()).toBe('linkeeper');
    const create = page.getByRole('button', { name: 'Continue' });
    expect(await create.isDisabled()).toBe(true);
    await page.getByLabel('Password (8+ chars)').fill('lighthouse-8');
    await create.click();

    // A new team starts with its "general" channel, so home leads on to it inside the signed-in frame (given a
    // minute: a new team's first screen is slow to come on a loaded two-core machine).
    await page.waitForURL(/\/c\/[^/]+$/);
    await page.getByRole('heading', { level: 1, name: '#general' }).waitFor({ timeout: 60_000 });
    await page.getByRole('button', { name: 'Account · @linkeeper' }).waitFor({ state: 'visible' });
    const me = await page.evaluate(async () => (await (await fetch('/api/me', { credentials: 'include' })).json()) as {
      workspaceId: string | null;
      workspaces: { id: string; name: string; role?: string }[];
    });
    expect(me.workspaces).toEqual([expect.objectContaining({ id: me.workspaceId, name: 'Lighthouse Crew' })]);

    // The session outlives a reload.
    await page.reload();
    await page.getByRole('button', { name: 'Account · @linkeeper' }).waitFor({ state: 'visible' });
  });

  it('a taken address is refused in words and the visitor stays on the account step', async () => {
    await page.goto(server.origin + '/signup');
    await page.getByRole('textbox', { name: 'Name your workspace' }).fill('Second Harbor');
    await page.getByRole('button', { name: 'Continue' }).click();
    await fillAccountStep({ name: 'Ada Again', handle: 'ada-again', email: DEMO_EMAIL, password: 'another-pass' });
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('alert').filter({ hasText: 'That email is already registered. Try signing in instead.' }).waitFor();
    expect(page.url()).toMatch(/\/signup$/);
    await page.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('heading', { name: 'Name your workspace' }).waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it('a handle the server does not take is refused in words that say what a handle may be', async () => {
    await page.goto(server.origin + '/signup');
    await page.getByRole('textbox', { name: 'Name your workspace' }).fill('Spaced Out');
    await page.getByRole('button', { name: 'Continue' }).click();
    await fillAccountStep({ name: 'Hal Xu', handle: 'h x', email: `hx-${Date.now()}@example.test`, password: 'spaced-out-8' });
    await page.getByRole('button', { name: 'Continue' }).click();
    const alert = page.getByRole('alert');
    await alert.waitFor();
    expect(await alert.textContent()).toBe('Handles are 2–40 letters, numbers, dots, dashes.');
    expect(page.url()).toMatch(/\/signup$/);
  });

  it('with registration closed, sign-up is not offered and its address leads to sign-in', async () => {
    await server.control('/controls', { registrationOpen: false });
    await page.goto(server.origin + '/signup');
    await page.waitForURL(/\/login$/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
  });
});

describe("a new team's first channel", () => {
  it('draws its first message once at every moment, also while the answer to the send is still on its way', async () => {
    await page.goto(server.origin + '/login');
    const stamp = Date.now();
    await page.evaluate(async (stamp) => {
      const res = await fetch('/api/auth/signup', {
        method: 'POST',
        credentials: 'include',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: `first-${stamp}@example.test`, password: 'first-message', name: 'First Sender', handle: `first${stamp}`, workspaceName: 'First Light', session: 'cookie' }),
      });
      if (!res.ok) throw new Error('signup: ' + res.status);
    }, stamp);
    await page.goto(server.origin + '/');
    await page.getByRole('heading', { level: 1, name: '#general' }).waitFor({ timeout: 60_000 });
    const main = page.getByRole('region', { name: '#general' });
    const box = main.getByRole('textbox', { name: 'Message' });
    await box.waitFor();

    const text = `Hello, first light ${stamp}`;
    // The most rows of the message the page has drawn in any one frame, from before the send on.
    await page.evaluate((text) => {
      const w = window as unknown as { mostRows: number };
      w.mostRows = 0;
      const sample = () => {
        const rows = [...document.querySelectorAll('.msg-list [role="article"]')].filter((el) => el.textContent?.includes(text));
        w.mostRows = Math.max(w.mostRows, rows.length);
        requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
    }, text);

    // The server stores the message and announces it at once; its answer to the sender is held until the
    // announced message has been drawn, as when the answer is slower than the announcement.
    const stored = main.locator('[data-message-id]:not([data-message-id^="tmp_"])').filter({ hasText: text });
    let answered = false;
    await page.route('**/api/conversations/*/messages', async (route: Route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      const res = await route.fetch();
      await stored.first().waitFor({ timeout: 15_000 });
      await afterFrames(page, 3);
      answered = true;
      await route.fulfill({ response: res });
    });
    await box.fill(text);
    await box.press('Enter');
    await expect.poll(() => answered, { timeout: 30_000 }).toBe(true);
    await expect.poll(() => box.inputValue()).toBe('');
    await afterFrames(page, 3);
    expect(await main.getByRole('article').filter({ hasText: text }).count()).toBe(1);
    expect(await page.evaluate(() => (window as unknown as { mostRows: number }).mostRows)).toBe(1);
  });
});

describe('password reset in a browser', () => {
  it('asks for a link, follows it from the mailbox, sets a new password and signs in with it', async () => {
    await page.goto(server.origin + '/login');
    await page.getByRole('link', { name: 'Forgot your password?' }).click();
    await page.waitForURL(/\/forgot-password$/);
    await page.getByRole('heading', { name: 'Reset your password' }).waitFor();
    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await page.getByRole('status').filter({ hasText: 'If this email has an account, a reset link is on its way. Check your inbox.' }).waitFor();

    await page.goto(server.origin + '/mailbox');
    const link = page.getByRole('link', { name: /\/reset-password\?token=/ }).first();
    const address = (await link.getAttribute('href')) ?? '';
    expect(address.startsWith(server.origin + '/reset-password?token=')).toBe(true);
    await link.click();
    await page.getByRole('heading', { name: 'Choose a new password' }).waitFor();
    await page.getByLabel('New password').fill('a-brand-new-one');
    await page.getByRole('button', { name: 'Update password' }).click();
    await page.getByRole('status').filter({ hasText: 'Your password was updated. Sign in with your new password.' }).waitFor();
    expect(await page.getByLabel('New password').inputValue()).toBe('');

    // The link is spent.
    await page.getByLabel('New password').fill('yet-another-one');
    await page.getByRole('button', { name: 'Update password' }).click();
    await page.getByRole('alert').filter({ hasText: 'Something went wrong. Try again.' }).waitFor();

    await page.getByRole('link', { name: 'Back to sign in' }).click();
    await page.waitForURL(/\/login$/);
    await signIn(DEMO_EMAIL, DEMO_PASSWORD);
    await page.getByRole('alert').filter({ hasText: 'Wrong email or password.' }).waitFor();
    await signIn(DEMO_EMAIL, 'a-brand-new-one');
    await page.waitForURL(/\/c\/[^/]+$/);
    await page.getByRole('button', { name: 'Account · @ada' }).waitFor({ state: 'visible' });
  });
});
