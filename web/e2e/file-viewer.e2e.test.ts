// The viewer's preview of an uploaded HTML file in a real browser: the file's
// text is shown in a frame without any permission, so its scripts never run
// and it cannot reach the page.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { htmlPreviewFrame } from '../src/files/html-preview';
import { openBrowser, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>> | null = null;
let page: Page;

const HOSTILE = `<!doctype html><h1>Quarterly figures</h1>
<script>parent.postMessage('script ran', '*'); parent.hacked = 'script'; top.location = 'about:blank';</script>
<img src="x" onerror="parent.hacked = 'onerror'">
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

describe('HTML file preview', () => {
  it('shows the uploaded page without running its scripts or letting it reach the page', async () => {
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const url = await page.evaluate(async (html) => {
      const form = new FormData();
      form.append('file', new File([html], 'figures.html', { type: 'text/html' }));
      const res = await fetch('/api/uploads', { method: 'POST', body: form, credentials: 'include' });
      return ((await res.json()) as { url: string }).url;
    }, HOSTILE);
    const text = await page.evaluate(async (address) => (await fetch(address, { credentials: 'include' })).text(), url);
    expect(text).toBe(HOSTILE);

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
      el.srcdoc = html;
      document.body.appendChild(el);
    }, HOSTILE);
    await expect.poll(heard).toEqual(['script ran']);

    const frame = htmlPreviewFrame(text, 'figures.html');
    await page.evaluate((attrs) => {
      const el = document.createElement('iframe');
      el.setAttribute('sandbox', attrs.sandbox);
      el.setAttribute('referrerpolicy', attrs.referrerPolicy);
      el.title = attrs.title;
      el.srcdoc = attrs.srcDoc;
      document.body.appendChild(el);
    }, frame);
    const preview = page.frameLocator('iframe[title="figures.html"]');
    await expect.poll(() => preview.getByRole('heading', { name: 'Quarterly figures' }).count()).toBe(1);
    await preview.locator('#go').click({ timeout: 5000 }).catch(() => undefined);
    await page.waitForTimeout(500);
    expect(await heard()).toEqual(['script ran']);
    expect(await page.evaluate(() => (window as unknown as { hacked?: string }).hacked ?? null)).toBeNull();
    expect(page.url()).toMatch(/\/c\/[^/]+$/);
    expect(dialogs).toEqual([]);
  });
});
