// Billing, bot workspaces and the operator console in a real browser against
// the substitute server: a top-up through the local payment page comes back
// to the billing page with its credit, a new bot workspace joins the list, and
// the console arrives as a chunk of its own for an operator and is refused to
// a member.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_PASSWORD, openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
const browsers: Awaited<ReturnType<typeof openBrowser>>[] = [];

beforeAll(async () => {
  await server.start();
});

afterAll(async () => {
  await server.dispose();
});

afterEach(async () => {
  while (browsers.length) await browsers.pop()!.close();
});

// A loaded machine makes the first loads slow: the pages here wait longer than the default.
const WAIT_MS = 60_000;

async function fresh(): Promise<Page> {
  const b = await openBrowser();
  browsers.push(b);
  b.page.setDefaultTimeout(WAIT_MS);
  return b.page;
}

async function signedIn(email?: string): Promise<Page> {
  const page = await fresh();
  await signInByPassword(page, server.origin, email);
  return page;
}

/** The amount beside a term of the billing page's credit list. */
async function creditValue(page: Page, term: string): Promise<string> {
  return page.getByRole('region', { name: 'AI-employee credit' }).locator('dt', { hasText: term }).locator('xpath=following-sibling::dd[1]').innerText();
}

const dollars = (text: string) => Number(text.replace(/[^0-9.]/g, ''));

describe('billing', () => {
  it('tops up through the payment page and shows the credit on return', async () => {
    const page = await signedIn();
    await page.goto(server.origin + '/settings/billing');
    await page.getByRole('heading', { name: 'Billing', level: 1 }).waitFor();
    await page.getByRole('region', { name: 'AI-employee credit' }).waitFor();
    const before = dollars(await creditValue(page, 'Top-up balance'));
    await page.getByRole('button', { name: 'Top up $5' }).click();
    await page.waitForURL(/\/pay\/checkout\//);
    await page.getByRole('button', { name: 'Pay' }).click();
    await page.waitForURL(/\/settings\/billing\?checkout=success$/);
    await page.getByText('Payment received. It can take a few seconds to show up here.').waitFor();
    await expect.poll(async () => dollars(await creditValue(page, 'Top-up balance')), { timeout: 30_000 }).toBeCloseTo(before + 5, 6);
    const history = page.getByRole('region', { name: 'Payment history' });
    await history.getByText('Credit top-up').first().waitFor();
    await history.getByText('$5.00 USD').first().waitFor();
  });
});

describe('bot workspaces', () => {
  it('creates a workspace that then shows in the list', async () => {
    const page = await signedIn();
    await page.goto(server.origin + '/workspaces');
    await page.getByRole('heading', { name: 'Bot workspaces', level: 1 }).waitFor();
    const create = page.getByRole('button', { name: 'Create new' });
    await expect.poll(() => create.isEnabled(), { timeout: 20_000 }).toBe(true);
    await create.click();
    const dialog = page.getByRole('dialog', { name: 'Create a bot workspace' });
    await dialog.getByLabel('Name').fill('Harbor Lab');
    await dialog.getByRole('button', { name: 'View pricing' }).click();
    await dialog.getByText(/\/hour · .*\/month/).waitFor();
    await dialog.getByRole('button', { name: 'Create', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    const card = page.getByRole('article', { name: 'Harbor Lab' });
    await card.waitFor();
    expect(await card.getByTestId('ws-spec').innerText()).toMatch(/^1 core · 2 GB · 10 GB · Bots 0\/\d+ · Eco$/);
  });
});

describe('operator console', () => {
  async function signIn(page: Page, email: string): Promise<void> {
    await page.goto(server.origin + '/login?next=%2Fadmin');
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  }

  it('loads as a chunk of its own for an operator', async () => {
    const b = { page: await fresh() };
    const chunks: string[] = [];
    b.page.on('response', (res) => {
      const path = new URL(res.url()).pathname;
      if (/^\/assets\/admin-console-[A-Za-z0-9_-]{8}\.js$/.test(path) && res.ok()) chunks.push(path);
    });
    const html = await (await fetch(server.origin + '/')).text();
    expect(html).not.toContain('admin-console');
    await signIn(b.page, 'ops@example.com');
    await b.page.waitForURL(/\/admin$/);
    await b.page.getByRole('heading', { name: '고객이 어떻게 쓰고 있나요?' }).waitFor();
    await b.page.getByText('전체 고객').waitFor();
    expect(chunks).toHaveLength(1);
    await b.page.getByRole('navigation', { name: '관리자 메뉴' }).getByRole('button', { name: '가입 고객' }).click();
    await b.page.getByRole('searchbox', { name: '고객 검색' }).fill('ops@example.com');
    await b.page.getByRole('button', { name: '검색' }).click();
    await b.page.waitForURL(/q=ops%40example\.com/);
    await b.page.getByRole('table').getByText('ops@example.com').waitFor();
  });

  it('is refused to a member', async () => {
    const page = await signedIn('bruno@example.com');
    await page.goto(server.origin + '/admin');
    await page.getByRole('heading', { name: '운영 관리자 권한이 필요합니다' }).waitFor();
    expect(await page.getByRole('button', { name: /새로고침/ }).count()).toBe(0);
  });
});
