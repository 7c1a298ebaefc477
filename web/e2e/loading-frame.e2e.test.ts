// Loading in a real browser, with the server's answers held back in the page: the
// signed-in frame is drawn at once with stand-ins of the right size (both themes,
// nothing for assistive technology but one status), the message pane is never
// blank on a slow switch, and pictures and previews keep their row's height when
// their content arrives.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_EMAIL, DEMO_PASSWORD, openBrowser, openChannel, pageApi, signInByPassword, TestServer } from './harness';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core'), 'utf8');

const server = new TestServer();
let browser: Awaited<ReturnType<typeof openBrowser>>;
let page: Page;
const channels: { id: string; name: string }[] = [];
let sent = 0;

beforeAll(async () => {
  await server.start();
  browser = await openBrowser();
  page = browser.page;
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInByPassword(page, server.origin);
  // The sidebar's channels that already hold messages, in its order.
  await page.getByRole('article').first().waitFor();
  const shown = await page.getByRole('region', { name: 'Channels' }).getByRole('link').allTextContents();
  const answer = await pageApi<{ conversations: { id: string; kind: string; name?: string }[] }>(page, 'GET', '/conversations');
  for (const label of shown) {
    const found = answer.conversations.find((c) => c.kind === 'channel' && label.startsWith('# ' + c.name));
    if (!found) continue;
    const history = await pageApi<{ messages: unknown[] }>(page, 'GET', `/conversations/${found.id}/messages?limit=1`);
    if (history.messages.length > 0) channels.push({ id: found.id, name: found.name! });
  }
  expect(channels.length).toBeGreaterThan(1);
});

afterAll(async () => {
  await browser?.close();
  await server.dispose();
});

const releases: (() => Promise<void>)[] = [];
// A case that fails while holding lets the requests go, so the next cases find a working page.
afterEach(async () => {
  await Promise.all(releases.splice(0).map((release) => release()));
});

/** Holds the page's requests whose address matches until released; `arrived` settles with the first. */
async function hold(target: Page, pattern: RegExp) {
  const held: Route[] = [];
  let released = false;
  let arrive!: () => void;
  const arrived = new Promise<void>((resolve) => (arrive = resolve));
  const handler = (route: Route) => {
    if (released) return void route.continue();
    held.push(route);
    arrive();
  };
  await target.route(pattern, handler);
  const release = async () => {
    if (released) return;
    released = true;
    await target.unroute(pattern, handler).catch(() => undefined);
    await Promise.all(held.map((r) => r.continue().catch(() => undefined)));
  };
  releases.push(release);
  return { arrived, release };
}

type Box = { x: number; y: number; width: number; height: number };
const box = async (target: Page, selector: string): Promise<Box> => {
  const b = await target.locator(selector).first().boundingBox();
  if (!b) throw new Error(`no box for ${selector}`);
  return { x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height) };
};

async function seriousViolations(target: Page): Promise<string[]> {
  if (!(await target.evaluate(() => 'axe' in window))) await target.evaluate(axeSource);
  const violations = await target.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (c: Document, o: object) => Promise<{ violations: { id: string; impact: string | null; nodes: { target: unknown[] }[] }[] }> } }).axe;
    return (await axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] })).violations;
  });
  return violations.filter((v) => v.impact === 'critical' || v.impact === 'serious').map((v) => `${v.id}: ${JSON.stringify(v.nodes.map((n) => n.target))}`);
}

/** What a screen reader could reach inside an element: the texts of nodes not hidden from it. */
function exposedText(target: Page, selector: string): Promise<string> {
  return target.locator(selector).evaluate((root) => {
    const parts: string[] = [];
    const walk = (node: Node) => {
      if (node instanceof Element && node.getAttribute('aria-hidden') === 'true') return;
      if (node.nodeType === Node.TEXT_NODE) parts.push(node.textContent ?? '');
      node.childNodes.forEach(walk);
    };
    walk(root);
    return parts.join('').trim();
  });
}

describe('the frame while the user record loads', () => {
  it.each(['light', 'dark'])('is drawn at once in the %s theme, each stand-in where its part comes', async (theme) => {
    await page.evaluate((t) => localStorage.setItem('tw:theme', t), theme);
    const me = await hold(page, /\/api\/me(\?|$)/);
    const channel = channels[0]!;
    await page.goto(`${server.origin}/c/${channel.id}`);
    await me.arrived;

    const frame = page.locator('[data-placeholder="frame"]');
    await frame.waitFor();
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(theme);
    expect(await page.locator('.tw-fullscreen').count()).toBe(0);
    expect(await frame.getAttribute('aria-busy')).toBe('true');
    // One status says what goes on; every stand-in is hidden from a screen reader.
    expect((await page.getByRole('status').allTextContents()).filter((t) => t !== '')).toEqual(['loading…']);
    expect(await exposedText(page, '[data-placeholder="frame"]')).toBe('');
    // The stand-ins show against the page in this theme.
    const colours = await page.evaluate(() => ({
      skel: getComputedStyle(document.querySelector('.msg-skel-row .tw-skel')!).backgroundColor,
      paper: getComputedStyle(document.body).backgroundColor,
    }));
    expect(colours.skel).not.toBe(colours.paper);
    const found = await seriousViolations(page);
    expect(found, found.join('\n')).toEqual([]);

    const stand = {
      topbar: await box(page, '[data-placeholder="frame"] > .tw-topbar'),
      rail: await box(page, '[data-placeholder="frame"] > .ws-rail'),
      sidebar: await box(page, '[data-placeholder="frame"] > .sidebar-pane'),
      head: await box(page, '.conv-head-skel'),
      composer: await box(page, '.composer-skel'),
    };

    await me.release();
    const main = page.getByRole('region', { name: '#' + channel.name });
    await main.getByRole('textbox', { name: 'Message' }).waitFor();
    await main.getByRole('article').first().waitFor();
    expect(await frame.count()).toBe(0);
    expect({
      topbar: await box(page, '.shell > .tw-topbar'),
      rail: await box(page, '.shell > .ws-rail'),
      sidebar: await box(page, '.shell > .sidebar-pane'),
      head: await box(page, '.conv-head'),
      composer: await box(page, '.composer'),
    }).toEqual(stand);
  });

  it('keeps the plain line on the sign-in page', async () => {
    const me = await hold(page, /\/api\/me(\?|$)/);
    await page.goto(`${server.origin}/login`);
    await me.arrived;
    await page.locator('.tw-fullscreen').waitFor();
    expect(await page.locator('[data-placeholder="frame"]').count()).toBe(0);
    await me.release();
    await page.waitForURL(/\/c\/[^/]+$/);
  });
});

describe('the frame after signing in', () => {
  it('holds the places of the channels and the messages while the conversation list loads', async () => {
    const fresh = await openBrowser();
    try {
      await fresh.page.setViewportSize({ width: 1280, height: 900 });
      const list = await hold(fresh.page, /\/api\/conversations(\?|$)/);
      await fresh.page.goto(server.origin + '/login');
      await fresh.page.getByLabel('Email').fill(DEMO_EMAIL);
      await fresh.page.getByLabel('Password').fill(DEMO_PASSWORD);
      await fresh.page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await list.arrived;

      await fresh.page.getByRole('complementary').first().waitFor();
      const pane = fresh.page.locator('.tw-routed [data-placeholder="messages"]');
      await pane.waitFor();
      expect(await fresh.page.locator('.sidebar .side-skel').count()).toBeGreaterThan(0);
      // No word that the team is empty while its list is only on its way.
      expect(await fresh.page.getByText('Invite teammates or provision an agent.').count()).toBe(0);
      expect((await fresh.page.getByRole('status').allTextContents()).filter((t) => t !== '')).toEqual(['Loading…']);

      await list.release();
      await fresh.page.waitForURL(/\/c\/[^/]+$/);
      await fresh.page.getByRole('article').first().waitFor();
      expect(await pane.count()).toBe(0);
      expect(await fresh.page.locator('.side-skel').count()).toBe(0);
    } finally {
      await fresh.close();
    }
  });
});

describe('a slow switch of conversation', () => {
  it('shows stand-in rows under the new heading, never the rows of the conversation left', async () => {
    const [from, to] = [channels[0]!, channels[1]!];
    await page.goto(`${server.origin}/c/${from.id}`);
    await page.getByRole('region', { name: '#' + from.name }).getByRole('article').first().waitFor();
    const messages = await hold(page, new RegExp(`/api/conversations/${to.id}/messages`));

    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: new RegExp('^# ' + to.name) }).click();
    await messages.arrived;
    const main = page.getByRole('region', { name: '#' + to.name });
    await main.getByRole('heading', { name: '#' + to.name }).waitFor();
    const stand = main.locator('[data-placeholder="messages"]');
    await stand.waitFor();
    expect(await page.getByRole('article').count()).toBe(0);
    const pane = await stand.boundingBox();
    expect(pane!.height).toBeGreaterThan(300);
    expect(await main.locator('.msg-skel-row').count()).toBeGreaterThan(3);

    await messages.release();
    await main.getByRole('article').first().waitFor();
    expect(await stand.count()).toBe(0);
  });
});

/** A 24-bit picture of the format the server reads no size from, so its record carries none. */
function bitmap(width: number, height: number): Buffer {
  const row = Math.ceil((width * 3) / 4) * 4;
  const data = Buffer.alloc(54 + row * height);
  data.fill(0x80, 54);
  data.write('BM', 0, 'ascii');
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(width, 18);
  data.writeInt32LE(height, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(row * height, 34);
  return data;
}

async function post(conversationId: string, bodyMd: string, attachments: unknown[] = []): Promise<string> {
  sent += 1;
  const answer = await pageApi<{ message: { id: string } }>(page, 'POST', `/conversations/${conversationId}/messages`, {
    bodyMd,
    parentId: null,
    attachments,
    clientMessageId: `m_loading${Date.now()}x${sent}`,
  });
  return answer.message.id;
}

async function uploadBitmap(): Promise<{ url: string }> {
  const bytes = [...bitmap(320, 200)];
  return page.evaluate(async (bytes) => {
    const form = new FormData();
    form.append('file', new File([new Uint8Array(bytes)], 'sketch.bmp', { type: 'image/bmp' }));
    const res = await fetch('/api/uploads', { method: 'POST', body: form, credentials: 'include' });
    if (!res.ok) throw new Error('upload ' + res.status);
    return res.json();
  }, bytes);
}

const rowHeight = (id: string) => page.locator(`[data-message-id="${id}"]`).evaluate((el) => el.getBoundingClientRect().height);

describe('pictures and previews arriving in a row', () => {
  const cases: [string, () => Promise<{ body: string; attachments: unknown[]; picture: RegExp; wait: string }>][] = [
    [
      'a picture whose record carries no size',
      async () => {
        const file = await uploadBitmap();
        const path = new URL(file.url, server.origin).pathname;
        return { body: 'The sketch from the whiteboard', attachments: [file], picture: new RegExp(path), wait: '.tw-attachment-thumb img' };
      },
    ],
    [
      'an image card',
      async () => ({
        body: '```image-cards\n[{"url":"https://images.example.org/cards/kelp-forest.png","title":"Kelp forest"}]\n```',
        attachments: [],
        picture: /\/api\/image-proxy/,
        wait: '.tw-image-card img',
      }),
    ],
    [
      'a link preview with a picture',
      async () => ({
        body: 'Read https://news.example.net/2026/harbor-lights before the call',
        attachments: [],
        picture: /\/api\/image-proxy/,
        wait: '.tw-link-preview-image',
      }),
    ],
  ];

  it.each(cases)('%s keeps the row its height when the picture comes', async (_label, make) => {
    const channel = channels[0]!;
    await openChannel(page, channel.name);
    const item = await make();
    const picture = await hold(page, item.picture);
    const id = await post(channel.id, item.body, item.attachments);
    const row = page.locator(`[data-message-id="${id}"]`);
    await row.locator(item.wait.split(' ')[0]!).first().waitFor();
    await picture.arrived;
    const before = await rowHeight(id);

    await picture.release();
    await expect
      .poll(() => row.locator(item.wait).first().evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), { timeout: 15_000 })
      .toBe(true);
    expect(await rowHeight(id)).toBe(before);
  });

  it('a preview the page holds is drawn with its row when the row is drawn again', async () => {
    const [first, second] = [channels[0]!, channels[1]!];
    await openChannel(page, first.name);
    const id = await post(first.id, 'The guide: https://docs.example.org/guide/getting-started');
    const row = page.locator(`[data-message-id="${id}"]`);
    await row.locator('.tw-link-preview').waitFor();
    await expect.poll(() => row.locator('.tw-link-preview-image').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    const settled = await rowHeight(id);

    await openChannel(page, second.name);
    // The row's height the moment it is in the page again, before any timer of the page has run.
    const firstDrawn = page.evaluate(
      (id) =>
        new Promise<number>((resolve) => {
          const seen = () => {
            const el = document.querySelector(`[data-message-id="${id}"]`);
            if (!el) return false;
            observer.disconnect();
            resolve(el.getBoundingClientRect().height);
            return true;
          };
          const observer = new MutationObserver(() => void seen());
          observer.observe(document.body, { childList: true, subtree: true });
        }),
      id,
    );
    await page.getByRole('region', { name: 'Channels' }).getByRole('link', { name: new RegExp('^# ' + first.name) }).click();
    expect(await firstDrawn).toBe(settled);
  });
});
