// The page inside a stand-in for the shell's injected interface, in a real
// browser: a direct message from another member becomes one system
// notification through "notify_show", and the dock badge follows the unread
// count through "badge_set"; a click on an outside link goes to the system.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeShell, shellCalls } from './fake-shell';
import { DEMO_PASSWORD, openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

const calls = (name: string) => shellCalls(page, name);

async function api<T>(token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${server.origin}/api${path}`, {
    method,
    headers: { authorization: 'Bearer ' + token, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (res.status >= 300) throw new Error(`${method} ${path}: ${res.status}`);
  return (res.status === 204 ? null : await res.json()) as T;
}

async function tokenOf(email: string): Promise<string> {
  const res = await fetch(`${server.origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: DEMO_PASSWORD, session: 'token' }),
  });
  const answer = (await res.json()) as { sessionToken?: string };
  if (!answer.sessionToken) throw new Error('no session token for ' + email);
  return answer.sessionToken;
}

interface Conv {
  id: string;
  kind: string;
  memberIds: string[];
  muted: boolean;
  archived: boolean;
  unreadCount: number;
  unreadMentions: number;
}

const serverBadge = (list: Conv[]) =>
  list.filter((c) => !c.muted && !c.archived).reduce((n, c) => n + (c.kind === 'dm' ? c.unreadCount : c.unreadMentions), 0);

beforeAll(async () => {
  await server.start();
  await server.control('/controls', { authConfig: {}, registrationOpen: false });
  browser = await openBrowser();
  page = browser.page;
  await page.addInitScript(installFakeShell, { origin: server.origin });
  await signInByPassword(page, server.origin);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

describe('the shell services from a real page', () => {
  it('a direct message from another member gives one notify_show and a badge_set with the unread count', async () => {
    const adaToken = String((await calls('secret_set')).at(-1)?.value ?? '');
    expect(adaToken).not.toBe('');
    const me = await api<{ memberId: string; workspaceId: string }>(adaToken, 'GET', '/me');
    const before = (await api<{ conversations: Conv[] }>(adaToken, 'GET', '/conversations')).conversations;
    // The page sent the badge of the list it loaded, and the language.
    await expect.poll(async () => (await calls('badge_set')).at(-1), { timeout: 15_000 }).toEqual({ count: serverBadge(before) });
    expect(await calls('language_set')).toEqual([{ language: 'en' }]);

    const brunoToken = await tokenOf('bruno@example.com');
    const bruno = await api<{ memberId: string }>(brunoToken, 'GET', '/me');
    const dm = before.find((c) => c.kind === 'dm' && c.memberIds.length === 2 && c.memberIds.includes(bruno.memberId));
    expect(dm).toBeTruthy();
    // Ada looks at a channel, not at the direct conversation.
    expect(new URL(page.url()).pathname.startsWith('/c/')).toBe(true);
    expect(await page.evaluate(() => document.hasFocus())).toBe(true);

    const sent = await api<{ message: { id: string } }>(brunoToken, 'POST', `/conversations/${dm!.id}/messages`, { bodyMd: 'Got **five** minutes for the `migration`?' });
    await expect.poll(async () => (await calls('notify_show')).length, { timeout: 15_000 }).toBe(1);
    expect(await calls('notify_show')).toEqual([
      { title: 'Bruno Silva', body: 'Got five minutes for the migration?', link: `tidewren://c/${me.workspaceId}/${dm!.id}/${sent.message.id}`, tag: dm!.id },
    ]);

    const after = (await api<{ conversations: Conv[] }>(adaToken, 'GET', '/conversations')).conversations;
    expect(serverBadge(after)).toBe(serverBadge(before) + 1);
    await expect.poll(async () => (await calls('badge_set')).at(-1), { timeout: 15_000 }).toEqual({ count: serverBadge(after) });
    // Each count is sent once: no two equal counts in a row.
    const counts = (await calls('badge_set')).map((a) => a.count);
    expect(counts.every((c, i) => i === 0 || c !== counts[i - 1])).toBe(true);

    // Bruno's message in a channel without mentioning Ada notifies nobody.
    const channel = before.find((c) => c.kind === 'channel' && c.memberIds.includes(bruno.memberId) && c.memberIds.includes(me.memberId));
    if (channel) {
      await api(brunoToken, 'POST', `/conversations/${channel.id}/messages`, { bodyMd: 'status update for everyone' });
      // A direct message after it reaches the page after it, so the next notification is that one.
      await api(brunoToken, 'POST', `/conversations/${dm!.id}/messages`, { bodyMd: 'and one more thing' });
      await expect.poll(async () => (await calls('notify_show')).length, { timeout: 15_000 }).toBeGreaterThanOrEqual(2);
      expect((await calls('notify_show')).map((n) => n.body)).toEqual(['Got five minutes for the migration?', 'and one more thing']);
    }
  });

  it('an https link to another site goes to open_external and the page stays', async () => {
    const where = page.url();
    // Should the page ever navigate there, the request stops in the browser.
    await page.route('https://outside.example/**', (route) => route.abort());
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://outside.example/docs?q=1';
      a.textContent = 'outside docs';
      a.id = 'outside-link';
      document.body.append(a);
    });
    await page.click('#outside-link');
    await expect.poll(() => calls('open_external')).toEqual([{ url: 'https://outside.example/docs?q=1' }]);
    expect(page.url()).toBe(where);
  });
});
