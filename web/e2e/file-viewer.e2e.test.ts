// The file viewer in a real browser: an uploaded HTML file posted in a channel
// opens from its attachment row and shows its page in a frame without any
// permission, so its scripts never run and it cannot reach the page.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

const HOSTILE = `<!doctype html><h1>Quarterly figures</h1>
<script>parent.postMessage('script ran', '*'); parent.hacked = 'script'; top.location = 'about:blank';</script>
<img src="x" onerror="parent.postMessage('handler ran', '*')">
<form action="/api/blocks" method="post"><button id="go">go</button></form>`;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await signInByPassword(page, server.origin);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

describe('file viewer', () => {
  it("previews an uploaded HTML file from its attachment without running the file's scripts", async () => {
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await page.evaluate(() => {
      const w = window as unknown as { heard: string[] };
      w.heard = [];
      window.addEventListener('message', (e) => w.heard.push(String(e.data)));
    });
    const heard = () => page.evaluate(() => (window as unknown as { heard: string[] }).heard);

    // A control frame that may run scripts proves the page would hear one.
    await page.evaluate((html) => {
      const el = document.createElement('iframe');
      el.setAttribute('sandbox', 'allow-scripts');
      el.style.display = 'none';
      el.srcdoc = html;
      document.body.appendChild(el);
    }, HOSTILE);
    await expect.poll(heard).toContain('script ran');
    const before = (await heard()).length;

    const channelId = new URL(page.url()).pathname.split('/')[2]!;
    await page.evaluate(
      async ({ html, channel }) => {
        const form = new FormData();
        form.append('file', new File([html], 'figures.html', { type: 'text/html' }));
        const up = await fetch('/api/uploads', { method: 'POST', body: form, credentials: 'include' });
        const attachment = await up.json();
        await fetch(`/api/conversations/${channel}/messages`, {
          method: 'POST',
          credentials: 'include',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ bodyMd: 'the figures', attachments: [attachment], clientMessageId: 'm_' + '7'.repeat(30) }),
        });
      },
      { html: HOSTILE, channel: channelId },
    );

    await page.getByRole('button', { name: /figures\.html/ }).click();
    const viewer = page.getByRole('dialog', { name: 'figures.html' });
    await viewer.waitFor();
    expect(await viewer.textContent()).toContain('text/html');
    const frame = viewer.locator('iframe[title="figures.html"]');
    expect(await frame.getAttribute('sandbox')).toBe('');
    const preview = page.frameLocator('iframe[title="figures.html"]');
    await expect.poll(() => preview.getByRole('heading', { name: 'Quarterly figures' }).count()).toBe(1);
    await preview.locator('#go').click({ timeout: 3000 }).catch(() => undefined);
    await page.waitForTimeout(500);

    expect((await heard()).length).toBe(before);
    expect(await page.evaluate(() => (window as unknown as { hacked?: string }).hacked ?? null)).toBeNull();
    expect(new URL(page.url()).pathname).toBe(`/c/${channelId}`);
    expect(dialogs).toEqual([]);

    await viewer.getByRole('button', { name: 'Close (Esc)' }).click();
    await viewer.waitFor({ state: 'detached' });
  });
});
