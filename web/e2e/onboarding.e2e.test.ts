// The getting-started card of a new team in a real browser against the
// substitute server: its two steps tick as the team sends its first message
// and a second person joins; hidden, it stays hidden across a reload until the
// welcome page brings it back.
import type { Locator, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, TestServer } from './harness';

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

/** Signs a new team up through the page and waits for its general channel. */
async function signUpTeam(team: string, handle: string): Promise<void> {
  await page.goto(server.origin + '/signup');
  await page.getByRole('textbox', { name: 'Name your workspace' }).fill(team);
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('heading', { name: 'Create your account' }).waitFor();
  await page.getByLabel('Full name').fill('Lin Keeper');
  await page.getByLabel('handle', { exact: true }).pressSequentially(handle);
  await page.getByLabel('Email').fill(`${handle}@example.test`);
  await page.getByLabel('Password (8+ chars)').fill('lighthouse-8');
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.waitForURL(/\/c\/[^/]+$/);
  // A new team's first screen loads its whole frame; a loaded two-core machine can take longer than the default wait.
  await page.getByRole('heading', { level: 1, name: '#general' }).waitFor({ timeout: 60_000 });
}

const card = () => page.getByRole('region', { name: 'Welcome to Tidewren' });
const step = (title: string): Locator => card().getByRole('listitem').filter({ hasText: title });
const ticked = (item: Locator) => item.getByRole('img', { name: 'Done' });

/** A second person joins the team through an e-mail invitation, outside the browser. */
async function secondPersonJoins(handle: string): Promise<void> {
  const invite = await pageApi<{ inviteUrl: string }>(page, 'POST', '/auth/invite', { email: `${handle}@example.test` });
  const token = new URL(invite.inviteUrl, server.origin).pathname.split('/').pop()!;
  const res = await fetch(`${server.origin}/api/auth/accept-invite`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ token, email: `${handle}@example.test`, name: 'Mo Second', handle, password: 'second-person-8', session: 'token' }),
  });
  expect(res.status).toBeLessThan(300);
}

describe('the getting-started card', () => {
  it('ticks the message step when the team writes, and leaves once a teammate has joined too', async () => {
    await signUpTeam('Beacon Crew', 'beaconlin');
    await card().waitFor();
    expect(await card().getByText('0/2').count()).toBe(1);
    expect(await ticked(step('Send your first message')).count()).toBe(0);

    await card().getByRole('button', { name: 'Write a greeting' }).click();
    const box = page.getByRole('textbox', { name: 'Message' });
    // The greeting reaches the box in a render of its own after the click's.
    await expect.poll(() => box.inputValue(), { timeout: 15_000 }).toBe("Hi! Let's get started here.");
    await box.press('Enter');
    await ticked(step('Send your first message')).waitFor();
    await card().getByText('1/2').waitFor();
    expect(await ticked(step('Invite a teammate')).count()).toBe(0);

    await secondPersonJoins('beaconmo');
    await page.reload();
    await page.getByRole('heading', { level: 1, name: '#general' }).waitFor();
    // Both steps done: the card has nothing left to show.
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
    await page.getByText(/get started here/).first().waitFor();
    await card().waitFor({ state: 'detached' });
  });

  it('once hidden stays hidden after a reload, and the welcome page shows it again', async () => {
    await signUpTeam('Harbor Lights', 'harborlin');
    await card().waitFor();
    await card().getByRole('button', { name: 'Hide' }).click();
    await card().waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('heading', { level: 1, name: '#general' }).waitFor();
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
    expect(await card().count()).toBe(0);

    const channel = page.url();
    await page.goto(server.origin + '/welcome');
    await page.getByRole('button', { name: 'Show the getting-started card in the channel again' }).click();
    await page.getByRole('button', { name: 'Show the getting-started card in the channel again' }).waitFor({ state: 'detached' });
    await page.goto(channel);
    await page.getByRole('heading', { level: 1, name: '#general' }).waitFor();
    await card().waitFor();
    expect(await card().getByText('0/2').count()).toBe(1);
  });
});
