// The page inside a stand-in for the shell's injected interface, in a real
// browser, driven through the shell's events: a waiting update is offered at
// the foot of the frame and pulses while it installs; links the shell hands
// over open their conversation or say why not, and a newer link wins over one
// still waiting for the conversation list.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { emitShellEvent, fakeShellSecret, installFakeShell, shellCalls } from './fake-shell';
import { afterFrames, openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;

const emit = (event: string, payload: unknown) => emitShellEvent(page, event, payload);

/** A GET with the session the page keeps in the keychain stand-in. */
async function api<T>(path: string): Promise<T> {
  const token = await fakeShellSecret(page);
  const res = await fetch(`${server.origin}/api${path}`, { headers: { authorization: 'Bearer ' + token } });
  if (!res.ok) throw new Error(`GET ${path}: ${res.status}`);
  return (await res.json()) as T;
}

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

describe('the shell events on a real page', () => {
  it('an update the shell holds is offered, and its dot pulses while it installs', async () => {
    await emit('shell://update', { version: '0.2.0' });
    const bar = page.locator('.tw-update-bar');
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain('Version 0.2.0 is available. Restart to install it.');
    // The offer is the frame's 30-pixel bottom row; its small button and the dismiss button fit inside it.
    const boxes = await bar.evaluate((el) => {
      const box = (e: Element) => {
        const r = e.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      };
      return { bar: box(el), buttons: [...el.querySelectorAll('button')].map(box) };
    });
    expect(boxes.bar.bottom - boxes.bar.top).toBe(30);
    for (const b of boxes.buttons) {
      expect(b.top).toBeGreaterThanOrEqual(boxes.bar.top);
      expect(b.bottom).toBeLessThanOrEqual(boxes.bar.bottom);
    }
    await bar.getByRole('button', { name: 'Restart' }).click();
    await expect.poll(() => bar.textContent(), { timeout: 10_000 }).toContain('Installing…');
    const dot = bar.locator('.tw-pulse-dot');
    const style = await dot.evaluate((el) => {
      const s = getComputedStyle(el);
      return { name: s.animationName, iterations: s.animationIterationCount, width: s.width, radius: s.borderRadius };
    });
    expect(style).toEqual({ name: 'tw-update-pulse', iterations: 'infinite', width: '8px', radius: '50%' });
    expect(await shellCalls(page, 'update_apply')).toHaveLength(1);
  });

  it('links open their conversation, a newer link wins over one waiting for the list, and a lost one says so', async () => {
    const me = await api<{ workspaceId: string }>('/me');
    const list = await api<{ conversations: { id: string; kind: string }[] }>('/conversations');
    const channels = list.conversations.filter((c) => c.kind === 'channel');
    expect(channels.length).toBeGreaterThanOrEqual(2);
    const target = channels.find((c) => !page.url().endsWith('/c/' + c.id))!;
    const notice = page.locator('.tw-notice-bar');

    // The first link names a conversation the list does not hold, so it waits for a refresh of the list;
    // the second is opened meanwhile and is where the user ends up, with nothing said about the first.
    // Both in one turn of the page, so the list cannot come back in between.
    const refreshed = page.waitForResponse((r) => r.request().method() === 'GET' && new URL(r.url()).pathname === '/api/conversations', {
      timeout: 10_000,
    });
    await page.evaluate(
      (urls) => {
        const shell = window as unknown as { __shellEmit: (e: string, p: unknown) => void };
        for (const url of urls) shell.__shellEmit('shell://link', { url });
      },
      [`tidewren://c/${me.workspaceId}/c_gone_for_good`, `tidewren://c/${me.workspaceId}/${target.id}`],
    );
    await page.waitForURL((url) => url.pathname === '/c/' + target.id, { timeout: 10_000 });
    // The first link's refresh comes back after that, and the page has drawn what it did with it.
    await refreshed;
    await afterFrames(page);
    expect(new URL(page.url()).pathname).toBe('/c/' + target.id);
    expect(await notice.count()).toBe(0);

    // On its own, the same lost link says so in the notice bar and leaves the user where they are.
    await emit('shell://link', { url: `tidewren://c/${me.workspaceId}/c_gone_for_good` });
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toContain('That conversation could not be found.');
    // A reader hears it once, from the frame's mounted status region.
    await expect
      .poll(() => page.getByRole('status').filter({ hasText: 'That conversation could not be found.' }).count(), { timeout: 10_000 })
      .toBe(1);
    expect(new URL(page.url()).pathname).toBe('/c/' + target.id);

    // A link of another team says that instead.
    await emit('shell://link', { url: 'tidewren://c/w_someone_else/c_theirs' });
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toContain('That link is for another team. Switch teams and open it again.');
  });
});
