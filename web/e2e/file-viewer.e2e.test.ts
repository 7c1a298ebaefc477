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
// What the file's script and handler post when they run.
const FILE_TEXTS = ['script ran', 'handler ran'];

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
    // Every message the page hears, and where it came from: one of the test's own control frames, the
    // viewer's preview, or anything else. The page itself may hear unrelated messages; the check below is
    // on what the preview sent and on the file's own texts, whenever they arrive.
    await page.evaluate(() => {
      const w = window as unknown as { heard: { data: string; from: string }[]; controls: Window[] };
      w.heard = [];
      w.controls = [];
      window.addEventListener('message', (e) => {
        const preview = document.querySelector<HTMLIFrameElement>('iframe[title="figures.html"]')?.contentWindow;
        const from = w.controls.some((c) => c === e.source) ? 'control' : preview && e.source === preview ? 'preview' : 'other';
        w.heard.push({ data: String(e.data), from });
      });
    });
    const heard = () => page.evaluate(() => (window as unknown as { heard: { data: string; from: string }[] }).heard);
    const fromControls = async () => (await heard()).filter((m) => m.from === 'control').map((m) => m.data);
    const fromTheFile = async () =>
      (await heard()).filter((m) => m.from === 'preview' || (m.from === 'other' && FILE_TEXTS.includes(m.data)));
    // A control frame is a document of its own, answered here rather than by the server: one written into
    // the page (srcdoc) would fall under the page's content-security policy, which runs no inline script.
    const controls: string[] = [];
    await page.route(`${server.origin}/e2e-control/*`, (route) =>
      route.fulfill({ contentType: 'text/html', body: controls[Number(route.request().url().split('/').pop())] ?? '' }),
    );
    const addControl = (html: string) =>
      page.evaluate((n) => {
        const el = document.createElement('iframe');
        el.setAttribute('sandbox', 'allow-scripts');
        el.style.display = 'none';
        el.src = `/e2e-control/${n}`;
        document.body.appendChild(el);
        (window as unknown as { controls: Window[] }).controls.push(el.contentWindow!);
      }, controls.push(html) - 1);

    // A control frame that may run scripts proves the page would hear both the file's script and its handler.
    await addControl(HOSTILE);
    await expect.poll(fromControls).toEqual(expect.arrayContaining(['script ran', 'handler ran']));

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
    // The preview's scripts and handlers would have run by its load event; a control frame loaded after it
    // then posts once more, so the page has had the preview's messages' turn before the check.
    await (await frame.elementHandle())!.contentFrame().then((f) => f!.waitForLoadState('load'));
    await addControl(`<script>parent.postMessage('settled', '*')</script>`);
    await expect.poll(fromControls).toContain('settled');

    expect(await fromTheFile()).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { hacked?: string }).hacked ?? null)).toBeNull();
    expect(new URL(page.url()).pathname).toBe(`/c/${channelId}`);
    expect(dialogs).toEqual([]);

    await viewer.getByRole('button', { name: 'Close (Esc)' }).click();
    await viewer.waitFor({ state: 'detached' });
  });
});
