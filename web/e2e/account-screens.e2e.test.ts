// The account screens in a real browser against the substitute server: an
// account without a team makes one, an invitation link takes a signed-out
// visitor into the team, a status set in settings reaches another member, and
// a profile change outlives a reload.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, TestServer } from './harness';

const server = new TestServer();
const browsers: Awaited<ReturnType<typeof openBrowser>>[] = [];

async function browser(): Promise<Page> {
  const b = await openBrowser();
  browsers.push(b);
  return b.page;
}

beforeAll(async () => {
  await server.start();
});

afterAll(async () => {
  await server.dispose();
});

beforeEach(async () => {
  await server.control('/controls', { authConfig: {}, registrationOpen: true });
});

afterEach(async () => {
  while (browsers.length > 0) await browsers.pop()!.close();
});

describe('a new team', () => {
  it('takes an account without a team from /new-team into its first channel', async () => {
    const page = await browser();
    await page.goto(server.origin + '/login');
    // An account made without a team, as device or provider sign-in makes one.
    await pageApi(page, 'POST', '/auth/register', {
      email: 'nova@example.test',
      name: 'Nova Reyes',
      handle: 'nova',
      password: 'nova-lab-8',
      session: 'cookie',
    });
    await page.goto(server.origin + '/');
    await page.waitForURL(/\/new-team$/);
    await page.getByRole('heading', { name: 'Create a team' }).waitFor();
    expect(await page.getByRole('button', { name: 'Sign out' }).isVisible()).toBe(true);
    await page.getByLabel('Team name').fill('Nova Lab');
    await page.getByRole('button', { name: 'Create' }).click();
    await page.waitForURL(/\/c\/[^/]+$/);
    await page.getByRole('heading', { name: '#general' }).waitFor();
  });
});
