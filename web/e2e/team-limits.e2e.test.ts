// A team's limits in a real browser against the substitute server: a monthly
// agent budget the number field cannot read is refused on the page and the
// stored one stays, and a team past its plan shows why in place of the message
// box instead of sending into the server's refusal.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
const browsers: Awaited<ReturnType<typeof openSignedIn>>[] = [];

beforeAll(async () => {
  await server.start();
});

afterAll(async () => {
  await server.dispose();
});

afterEach(async () => {
  while (browsers.length) await browsers.pop()!.close();
});

async function signedIn(): Promise<Page> {
  const b = await openSignedIn(server.origin);
  browsers.push(b);
  b.page.setDefaultTimeout(30_000);
  return b.page;
}

interface MeAnswer {
  workspaceId: string;
  workspaces: { id: string; budgetUsdMonth?: number | null }[];
}

async function storedBudget(page: Page): Promise<number | null | undefined> {
  const me = await pageApi<MeAnswer>(page, 'GET', '/me');
  return me.workspaces.find((w) => w.id === me.workspaceId)?.budgetUsdMonth;
}

describe('the monthly agent budget', () => {
  it.each(['40-', '4e', '-'])('refuses %j, which the number field cannot read, and keeps the stored budget', async (typed) => {
    const page = await signedIn();
    // Each case starts from an unlimited budget that it then sets.
    const me = await pageApi<MeAnswer>(page, 'GET', '/me');
    await pageApi(page, 'PATCH', `/workspaces/${me.workspaceId}`, { budgetUsdMonth: null });
    await page.goto(server.origin + '/settings');
    const field = page.getByRole('spinbutton', { name: 'Monthly agent budget' });
    const save = page.getByRole('button', { name: 'Save budget' });
    const section = page.getByRole('region', { name: 'Monthly agent budget' });
    await field.fill('40');
    await save.click();
    await section.getByRole('status').filter({ hasText: 'Saved.' }).waitFor();
    expect(await storedBudget(page)).toBe(40);

    await field.fill('');
    await field.pressSequentially(typed);
    await save.click();
    await section.getByRole('alert').filter({ hasText: 'Enter a dollar amount, or leave empty for unlimited.' }).waitFor();
    expect(await section.getByText('Saved.').count()).toBe(0);
    expect(await storedBudget(page)).toBe(40);
    await page.reload();
    await expect.poll(() => field.inputValue()).toBe('40');
  });
});

describe('a read-only team', () => {
  it('shows the read-only notice in place of the message box', async () => {
    const page = await signedIn();
    const { id } = await pageApi<{ id: string }>(page, 'POST', '/workspaces', { name: 'Dry Dock' });
    await pageApi(page, 'POST', `/workspaces/${id}/switch`);
    const expire = await fetch(`${server.origin}/api/test/billing/expire`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ teamId: id }),
    });
    expect(expire.status).toBe(204);

    await page.goto(server.origin + '/');
    const channel = page.getByRole('region', { name: '#general' });
    await channel.waitFor();
    await channel.getByText('This team is read-only until someone subscribes.').waitFor();
    await channel.getByRole('link', { name: 'Billing' }).waitFor();
    expect(await channel.getByRole('textbox', { name: 'Message' }).count()).toBe(0);
  });
});
