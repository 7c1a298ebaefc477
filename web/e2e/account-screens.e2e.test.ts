// The account screens in a real browser against the substitute server: an
// account without a team makes one, an invitation link takes a signed-out
// visitor into the team, a status set in settings reaches another member, and
// a profile change outlives a reload.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
const browsers: Awaited<ReturnType<typeof openBrowser>>[] = [];

async function browser(): Promise<Page> {
  const b = await openBrowser();
  browsers.push(b);
  return b.page;
}

async function signedIn(email?: string): Promise<Page> {
  const b = await openSignedIn(server.origin, email);
  browsers.push(b);
  return b.page;
}

async function mailTo(address: string): Promise<{ to: string; subject: string; link: string }[]> {
  const res = await fetch(`${server.origin}/api/test/mail`);
  const { mail } = (await res.json()) as { mail: { to: string; subject: string; link: string }[] };
  return mail.filter((m) => m.to === address);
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

describe('an invitation link', () => {
  it('leads a signed-out visitor from the link to an account, a verified address and the team', async () => {
    const admin = await signedIn();
    await admin.goto(server.origin + '/members');
    await admin.getByRole('button', { name: 'Invite teammate' }).click();
    const dialog = admin.getByRole('dialog', { name: 'Invite teammate' });
    await dialog.getByRole('button', { name: 'Create and copy invite link' }).click();
    const url = (await dialog.getByText(/\/invite\/[A-Za-z0-9_-]+$/).textContent())!.trim();
    expect(url.startsWith(server.origin + '/invite/')).toBe(true);

    const visitor = await browser();
    await visitor.goto(url);
    const title = visitor.getByRole('heading', { name: /^Join / });
    await title.waitFor();
    const team = (await title.textContent())!.replace(/^Join /, '');
    await visitor.getByLabel('Email').fill('lin@example.test');
    await visitor.getByLabel('Full name').fill('Lin Keeper');
    await visitor.getByLabel('Handle').fill('linkeeper');
    await visitor.getByLabel('Password').fill('lighthouse-8');
    await visitor.getByRole('button', { name: 'Create your account' }).click();

    await visitor.getByRole('button', { name: 'I verified my email' }).waitFor();
    const [verification] = await mailTo('lin@example.test');
    const code = new URL(verification!.link).searchParams.get('token');
    await pageApi(visitor, 'POST', '/auth/verify-email', { token: code });
    await visitor.getByRole('button', { name: 'I verified my email' }).click();
    await visitor.getByRole('button', { name: 'Join ' + team }).click();
    await visitor.waitForURL(/\/c\/[^/]+$/);
    const me = await pageApi<{ workspaces: { name: string }[] }>(visitor, 'GET', '/me');
    expect(me.workspaces.map((w) => w.name)).toContain(team);
  });
});

describe('the invite dialog', () => {
  it('refuses, in words of its own, an e-mail invitation to someone already in the team', async () => {
    const admin = await signedIn();
    await admin.goto(server.origin + '/members');
    await admin.getByRole('button', { name: 'Invite teammate' }).click();
    const dialog = admin.getByRole('dialog', { name: 'Invite teammate' });
    await dialog.getByLabel('Email', { exact: true }).fill('bruno@example.com');
    await dialog.getByRole('button', { name: 'Send email invite' }).click();
    const alert = dialog.getByRole('alert');
    await alert.waitFor();
    expect(await alert.textContent()).toBe('Someone with that email is already in this team.');
  });
});

describe('the settings page', () => {
  it('sets a status that another member of the team sees', async () => {
    const ada = await signedIn();
    await ada.goto(server.origin + '/settings');
    await ada.getByRole('button', { name: '🌴 On vacation' }).click();
    await ada.getByRole('button', { name: 'Save status' }).click();
    await ada.getByRole('button', { name: 'Clear status' }).waitFor();

    const bruno = await signedIn('bruno@example.com');
    await bruno.goto(server.origin + '/members');
    await bruno.getByText('🌴 On vacation').first().waitFor();
  });

  it('keeps a profile change across a reload', async () => {
    const ada = await signedIn();
    await ada.goto(server.origin + '/settings');
    const name = ada.getByLabel('Name', { exact: true });
    await name.fill('Ada Lovelace');
    await ada.getByRole('button', { name: 'Save profile' }).click();
    await ada.getByText('Saved.').first().waitFor();
    await ada.reload();
    await ada.getByRole('button', { name: 'Save profile' }).waitFor();
    expect(await ada.getByLabel('Name', { exact: true }).inputValue()).toBe('Ada Lovelace');
  });
});
