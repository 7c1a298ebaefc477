// The accessibility engine over every screen of the page, in the light and the
// dark theme, by the rules of WCAG 2.2 AA and the engine's best practices:
// signed out (sign-in, sign-up, password reset, an invitation) and signed in
// as the demo user (the conversations, the work screens, settings), each at
// rest and again with the pointer over and the focus on its controls; then
// with the notification drawer, a thread, the dialogs and the popups open. A
// violation of impact "critical", "serious" or "moderate" fails, listing the
// rule, its impact, the elements and what to do.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_PASSWORD, openBrowser, openSignedIn, pageApi, TestServer } from './harness';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core'), 'utf8');
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'];
const FAILING_IMPACTS = ['critical', 'serious', 'moderate'];
const THEMES = ['light', 'dark'] as const;

interface Violation {
  id: string;
  impact: string | null;
  help: string;
  helpUrl: string;
  nodes: { target: unknown[]; failureSummary?: string }[];
}

const server = new TestServer();
let signedOut: Awaited<ReturnType<typeof openBrowser>>;
let signedIn: Awaited<ReturnType<typeof openBrowser>>;
let ids: { channel: string; channelName: string; dmMember: string; agent: string };

beforeAll(async () => {
  await server.start();
  signedOut = await openBrowser();
  signedIn = await openSignedIn(server.origin);
  const page = signedIn.page;
  const me = await pageApi<{ memberId: string }>(page, 'GET', '/me');
  const answer = await pageApi<unknown>(page, 'GET', '/conversations');
  const list = (Array.isArray(answer) ? answer : (answer as { conversations: unknown[] }).conversations) as {
    id: string;
    kind: string;
    name?: string;
    memberIds: string[];
  }[];
  const channel = list.find((c) => c.kind === 'channel')!;
  const dm = list.find((c) => c.kind === 'dm')!;
  const agents = await pageApi<{ agents: { id: string }[] }>(page, 'GET', '/agents');
  ids = {
    channel: channel.id,
    channelName: channel.name!,
    dmMember: dm.memberIds.find((m) => m !== me.memberId)!,
    agent: agents.agents[0]!.id,
  };
  // A thread at the end of the channel, for the thread pane.
  const stamp = Date.now();
  const post = (bodyMd: string, parentId: string | null, n: number) =>
    pageApi<{ message: { id: string } }>(page, 'POST', `/conversations/${ids.channel}/messages`, {
      bodyMd,
      parentId,
      attachments: [],
      clientMessageId: `m_a11y${stamp}x${n}`,
    });
  const root = (await post('Checklist for the accessibility pass', null, 0)).message;
  await post('Contrast and names are next', root.id, 1);
  // Two messages in a row from the same person: the second is drawn grouped, its time shown only on hover or focus.
  await post('Headings and landmarks first', null, 2);
  await post('Then the focus order', null, 3);
});

afterAll(async () => {
  await signedIn?.close();
  await signedOut?.close();
  await server.dispose();
});

/** Runs the engine over the whole document and answers its moderate, serious and critical findings, one line each. */
async function violations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(
    async (tags) => (await (window as unknown as { axe: { run: (c: Document, o: object) => Promise<{ violations: Violation[] }> } }).axe.run(document, { runOnly: tags })).violations,
    RULE_TAGS,
  );
  return violations
    .filter((v) => v.impact !== null && FAILING_IMPACTS.includes(v.impact))
    .map(
      (v) =>
        `${v.id} [${v.impact}] ${v.help} (${v.helpUrl})\n` +
        v.nodes.map((n) => `    ${JSON.stringify(n.target)}: ${(n.failureSummary ?? '').replace(/\s*\n\s*/g, ' ')}`).join('\n'),
    );
}

/** Opens a path in the given theme and waits for the screen to show. */
async function open(page: Page, path: string, theme: string, ready: (page: Page) => Locator): Promise<void> {
  // The theme is read from local storage when the page starts.
  await page.goto(server.origin + '/favicon.ico');
  await page.evaluate((theme) => localStorage.setItem('tw:theme', theme), theme);
  await page.goto(server.origin + path);
  await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-theme')), { timeout: 20_000 }).toBe(theme);
  await ready(page).first().waitFor({ timeout: 20_000 });
  // Not the stand-in of a screen that is not built yet.
  expect(await page.locator('[data-screen]').count()).toBe(0);
}

async function expectClean(page: Page): Promise<void> {
  const found = await violations(page);
  expect(found, found.join('\n')).toEqual([]);
}

/**
 * The screen again in the states a control takes under the pointer and under the keyboard's focus: the first
 * few controls of the main area are hovered and focused one after another (and a grouped message, whose time
 * shows only then), each state checked before the next.
 */
async function expectCleanWhenHoveredAndFocused(page: Page): Promise<void> {
  const controls = page.locator('main, [role="main"]').first().locator('a[href], button:not([disabled]), input:not([disabled]), [tabindex="0"]');
  const count = Math.min(await controls.count(), 4);
  for (let i = 0; i < count; i++) {
    const control = controls.nth(i);
    if (!(await control.isVisible())) continue;
    await control.hover({ timeout: 5_000 }).catch(() => undefined);
    await control.focus();
    await expectClean(page);
  }
  const grouped = page.locator('.msg.grouped').last();
  if (await grouped.count()) {
    await grouped.hover();
    await expectClean(page);
    await grouped.focus();
    await expectClean(page);
  }
  await page.mouse.move(0, 0);
}

const heading = (name: string | RegExp) => (page: Page) => page.getByRole('heading', { level: 1, name });

const signedOutScreens: [string, (page: Page) => Locator][] = [
  ['/login', heading('Welcome back')],
  ['/signup', (page) => page.getByRole('heading', { level: 1 })],
  ['/forgot-password', heading('Reset your password')],
  ['/invite/not-a-real-invitation', (page) => page.getByRole('heading', { name: 'Could not open this invitation' })],
];

describe.each(THEMES)('signed out, %s theme', (theme) => {
  it.each(signedOutScreens)('%s has no serious violations', async (path, ready) => {
    await open(signedOut.page, path, theme, ready);
    await expectClean(signedOut.page);
    await expectCleanWhenHoveredAndFocused(signedOut.page);
  });
});

/** The signed-in screens; paths with ids are filled in once the demo data is known. */
const signedInScreens: [string, () => string, (page: Page) => Locator][] = [
  ['a channel', () => '/c/' + ids.channel, (page) => page.getByRole('article').first()],
  ['a direct conversation', () => '/d/' + ids.dmMember, (page) => page.getByRole('article').first()],
  ['/members', () => '/members', heading('Members')],
  ['/files', () => '/files', heading('Files')],
  ['/bots', () => '/bots', heading('Bots')],
  ['/workspaces', () => '/workspaces', heading('Bot workspaces')],
  ['/board', () => '/board', heading('Board')],
  ['/goals', () => '/goals', heading('Goals')],
  ['/org', () => '/org', heading('Org chart')],
  ['an agent', () => '/agents/' + ids.agent, (page) => page.getByRole('heading', { name: 'Recent runs' })],
  ['/approvals', () => '/approvals', heading('Approvals')],
  ['/needs-you', () => '/needs-you', heading('Needs your attention')],
  ['/analytics', () => '/analytics', heading('Analytics')],
  ['/settings', () => '/settings', heading('Settings')],
  ['/settings/billing', () => '/settings/billing', heading('Billing')],
  ['/reports', () => '/reports', heading('Reports')],
  ['/new-team', () => '/new-team', heading('Create a team')],
  ['/welcome', () => '/welcome', heading('How Tidewren works')],
  ['/automation', () => '/automation', heading('Bot tasks')],
  ['the operator console', () => '/admin', heading('고객이 어떻게 쓰고 있나요?')],
];

describe.each(THEMES)('signed in, %s theme', (theme) => {
  it.each(signedInScreens)('%s has no serious violations', async (_label, path, ready) => {
    await open(signedIn.page, path(), theme, ready);
    await expectClean(signedIn.page);
    await expectCleanWhenHoveredAndFocused(signedIn.page);
  });

  it('a direct conversation with new messages, and its divider, has no serious violations', async () => {
    const page = signedIn.page;
    const brunoApi = async <T,>(method: string, path: string, body?: unknown): Promise<T> => {
      const login = await fetch(`${server.origin}/api/auth/login`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'bruno@example.com', password: DEMO_PASSWORD, session: 'token' }),
      });
      const { sessionToken } = (await login.json()) as { sessionToken: string };
      const res = await fetch(`${server.origin}/api${path}`, {
        method,
        headers: { authorization: 'Bearer ' + sessionToken, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
      return (await res.json()) as T;
    };
    const me = await pageApi<{ memberId: string }>(page, 'GET', '/me');
    const bruno = await brunoApi<{ memberId: string }>('GET', '/me');
    const dm = await brunoApi<{ id: string }>('POST', '/conversations', { kind: 'dm', memberIds: [me.memberId] });
    // Away from the conversation while the message comes, or it would be read at once.
    await page.goto(server.origin + '/favicon.ico');
    await brunoApi('POST', `/conversations/${dm.id}/messages`, { bodyMd: `Are the slides ready? (${theme})`, parentId: null, attachments: [] });
    await open(page, '/d/' + bruno.memberId, theme, (p) => p.getByRole('separator', { name: 'New messages' }));
    await expectClean(page);
  });

  it("a composer whose upload failed, and its message, has no serious violations", async () => {
    const page = signedIn.page;
    await open(page, '/c/' + ids.channel, theme, (p) => p.getByRole('heading', { level: 1, name: '#' + ids.channelName }));
    await page.route('**/api/uploads', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"internal"}' }));
    try {
      await page.getByRole('main').locator('input[type="file"]').first().setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes') });
      await page.getByRole('main').getByRole('alert').filter({ hasText: 'File upload failed. Please try again.' }).waitFor();
      await expectClean(page);
    } finally {
      await page.unroute('**/api/uploads');
    }
  });

  it('the notification drawer has no serious violations', async () => {
    const page = signedIn.page;
    await open(page, '/c/' + ids.channel, theme, (p) => p.getByRole('heading', { level: 1, name: '#' + ids.channelName }));
    await page.getByRole('button', { name: /^Notifications/ }).click();
    await page.getByRole('dialog', { name: 'Notifications' }).getByRole('heading', { name: 'Notifications' }).waitFor();
    await expectClean(page);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Notifications' }).waitFor({ state: 'detached' });
  });

  /** The dialogs and popups, each opened as a person would, and checked open (its controls hovered and focused too). */
  const openings: [string, () => string, (page: Page) => Promise<Locator>][] = [
    ['the invitation dialog', () => '/members', async (page) => {
      await page.getByRole('button', { name: 'Invite teammate' }).click();
      return page.getByRole('dialog', { name: 'Invite teammate' });
    }],
    ['the new-workspace dialog', () => '/workspaces', async (page) => {
      const create = page.getByRole('button', { name: 'Create new' });
      await expect.poll(() => create.isEnabled(), { timeout: 20_000 }).toBe(true);
      await create.click();
      return page.getByRole('dialog', { name: 'Create a bot workspace' });
    }],
    ['the task details', () => '/board', async (page) => {
      await page.locator('.board-card-open').first().click();
      const dialog = page.getByRole('dialog');
      await dialog.getByRole('textbox', { name: 'Title' }).waitFor();
      return dialog;
    }],
    ['the emoji palette', () => '/c/' + ids.channel, async (page) => {
      await page.getByRole('main').getByRole('button', { name: 'Emoji picker' }).click();
      return page.getByRole('menu', { name: 'Emoji picker' });
    }],
    ['the search results', () => '/c/' + ids.channel, async (page) => {
      await page.getByRole('combobox', { name: /^Search messages/ }).fill('accessibility');
      const results = page.getByRole('listbox', { name: 'Search results' });
      await results.getByRole('option').first().waitFor();
      return results;
    }],
  ];

  it.each(openings)('%s has no serious violations', async (_label, path, openIt) => {
    const page = signedIn.page;
    await open(page, path(), theme, (p) => p.getByRole('main'));
    const opened = await openIt(page);
    await opened.waitFor();
    await expectClean(page);
    const controls = opened.locator('button:not([disabled]), input:not([disabled]), [role="option"], [role="menuitem"]');
    for (let i = 0; i < Math.min(await controls.count(), 3); i++) {
      await controls.nth(i).hover({ timeout: 5_000 }).catch(() => undefined);
      await expectClean(page);
    }
    await page.keyboard.press('Escape');
  });

  it('a channel with its thread pane open has no serious violations', async () => {
    const page = signedIn.page;
    await open(page, '/c/' + ids.channel, theme, (p) => p.getByRole('article').first());
    await page.getByRole('article').filter({ hasText: 'Checklist for the accessibility pass' }).getByRole('button', { name: '1 reply' }).click();
    const pane = page.getByRole('complementary', { name: 'Thread' });
    await pane.getByRole('textbox', { name: 'Message' }).waitFor();
    await pane.getByRole('article').first().waitFor();
    await expectClean(page);
  });
});
