// The server drops the realtime connections in the middle of a conversation
// between two browsers. While Ada's page cannot get back on, Bruno keeps
// writing and Ada writes too; once she is back, every message shows exactly
// once on both sides, in the server's order, and nothing sent before the
// drop goes missing or doubles.
import type { Page, Route, WebSocketRoute } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, pageApi, sendFromComposer, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;
let channelId = '';
let holding = false;
// How many of Ada's next reads of the channel's newest messages the network refuses.
let refusedReads = 0;
// How many of Ada's page's attempts to get back on were turned away while holding.
let heldAttempts = 0;
const adaSockets: { closed: boolean }[] = [];

beforeAll(async () => {
  await server.start();
  ada = await openBrowser();
  bruno = await openBrowser();
  ada.page.on('websocket', (ws) => {
    if (!ws.url().includes('/events')) return;
    const entry = { closed: false };
    adaSockets.push(entry);
    ws.on('close', () => (entry.closed = true));
  });
  // While holding, Ada's page cannot reconnect by either transport.
  await ada.page.routeWebSocket(/\/events/, (ws: WebSocketRoute) => {
    if (holding) {
      heldAttempts += 1;
      void ws.close({ code: 4000, reason: 'held' });
    } else ws.connectToServer();
  });
  await ada.page.route(/\/events\/stream/, (route: Route) => {
    if (!holding) return route.continue();
    heldAttempts += 1;
    return route.abort('connectionrefused');
  });
  await ada.page.route(/\/api\/conversations\/[^/]+\/messages(\?|$)/, (route: Route) => {
    if (route.request().method() === 'GET' && refusedReads > 0) {
      refusedReads -= 1;
      return route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"unavailable"}' });
    }
    return route.continue();
  });
  await signInByPassword(ada.page, server.origin);
  await signInByPassword(bruno.page, server.origin, 'bruno@example.com');
  for (const p of [ada.page, bruno.page]) {
    await p.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# general/ }).click();
    await p.getByRole('heading', { name: '#general' }).waitFor();
  }
  channelId = new URL(ada.page.url()).pathname.split('/')[2]!;
});

// A case that fails while Ada is held or her reads refused leaves the next ones their own start.
afterEach(() => {
  holding = false;
  refusedReads = 0;
});

afterAll(async () => {
  await ada?.close();
  await bruno?.close();
  await server.dispose();
});

const main = (p: Page) => p.getByRole('region', { name: '#general' });
const rows = (p: Page, text: string) => main(p).getByRole('article').filter({ hasText: text });

const say = (p: Page, text: string) => sendFromComposer(main(p), text);

let marks = 0;

/**
 * Each text shows exactly once on both pages, also later: a mark sent after them has to reach both pages
 * first, and whatever the way back could still bring of the texts would come before it. The way back waits
 * out the page's back-off, which has grown over the drops of this file: a text is given a minute to show.
 */
async function exactlyOnce(texts: string[]): Promise<void> {
  for (const p of [ada.page, bruno.page]) {
    for (const t of texts) await expect.poll(() => rows(p, t).count(), { timeout: 60_000 }).toBe(1);
  }
  marks += 1;
  const mark = `Mark ${marks} ${Date.now()}`;
  await pageApi(bruno.page, 'POST', `/conversations/${channelId}/messages`, {
    bodyMd: mark,
    parentId: null,
    attachments: [],
    clientMessageId: `m_mark${Date.now()}x${marks}`,
  });
  for (const p of [ada.page, bruno.page]) await expect.poll(() => rows(p, mark).count(), { timeout: 20_000 }).toBe(1);
  for (const p of [ada.page, bruno.page]) for (const t of texts) expect(await rows(p, t).count()).toBe(1);
}

/** The order of these texts in the page's list against the server's history. */
async function orderMatches(p: Page, texts: string[]): Promise<void> {
  const history = await pageApi<{ messages: { bodyMd: string }[] }>(p, 'GET', `/conversations/${channelId}/messages?limit=100`);
  const stored = history.messages.map((m) => m.bodyMd).filter((b) => texts.includes(b));
  expect(stored).toHaveLength(texts.length);
  const shown = await main(p)
    .getByRole('log', { name: 'Messages' })
    .first()
    .evaluate((el, wanted) => {
      const out: string[] = [];
      for (const row of el.querySelectorAll('[data-message-id]')) {
        const text = row.textContent ?? '';
        const hit = (wanted as string[]).find((w) => text.includes(w));
        if (hit) out.push(hit);
      }
      return out;
    }, texts);
  expect(shown).toEqual(stored);
}

describe('the realtime connection dropped mid-conversation', () => {
  it('what was sent during the gap shows exactly once after the page is back', async () => {
    const tag = Date.now();
    const before = [`Morning all ${tag}`, `Morning Ada ${tag}`];
    await say(ada.page, before[0]!);
    await rows(bruno.page, before[0]!).waitFor({ timeout: 15_000 });
    await say(bruno.page, before[1]!);
    await rows(ada.page, before[1]!).waitFor({ timeout: 15_000 });

    const open = adaSockets.filter((s) => !s.closed).length;
    expect(open).toBeGreaterThan(0);
    holding = true;
    await server.control('/realtime/drop');
    await expect.poll(() => adaSockets.every((s) => s.closed), { timeout: 15_000 }).toBe(true);

    const gap = [`Deploy started ${tag}`, `Canary looks fine ${tag}`, `Rolling out to all ${tag}`];
    for (const t of gap) await say(bruno.page, t);
    const mine = `Thanks, watching the graphs ${tag}`;
    await say(ada.page, mine);
    // The gap is real: Ada's page has tried to get back on since and still has not heard Bruno's messages.
    const attempts = heldAttempts;
    await expect.poll(() => heldAttempts, { timeout: 60_000 }).toBeGreaterThan(attempts);
    for (const t of gap) expect(await rows(ada.page, t).count()).toBe(0);

    holding = false;
    await exactlyOnce([...before, ...gap, mine]);
    await orderMatches(ada.page, [...before, ...gap, mine]);
    await orderMatches(bruno.page, [...before, ...gap, mine]);

    // Live again afterwards.
    const after = `All done ${tag}`;
    await say(bruno.page, after);
    await exactlyOnce([after]);
  });

  it('a drop in the middle of a burst loses and doubles nothing', async () => {
    const tag = Date.now();
    const burst = Array.from({ length: 8 }, (_, i) => `Burst ${i + 1} of 8 ${tag}`);
    for (const [i, t] of burst.entries()) {
      if (i === 4) await server.control('/realtime/drop');
      await pageApi(bruno.page, 'POST', `/conversations/${channelId}/messages`, {
        bodyMd: t,
        parentId: null,
        attachments: [],
        clientMessageId: `m_burst${tag}x${i}`,
      });
    }
    await exactlyOnce(burst);
    await orderMatches(ada.page, burst);
    await orderMatches(bruno.page, burst);
  });

  it('when the refresh after the way back fails, it is tried again and no message shows across a hole', async () => {
    const tag = Date.now();
    const first = `Before the outage ${tag}`;
    await say(bruno.page, first);
    await rows(ada.page, first).waitFor({ timeout: 15_000 });

    holding = true;
    await server.control('/realtime/drop');
    await expect.poll(() => adaSockets.every((s) => s.closed), { timeout: 15_000 }).toBe(true);
    const gap = [`Missed one ${tag}`, `Missed two ${tag}`];
    for (const t of gap) await say(bruno.page, t);
    // The server cannot replay what Ada missed: her page has to read the conversation afresh.
    await server.control('/realtime/forget');

    // Ada's page notes it if a later message ever shows while one of the missed ones is not there.
    await ada.page.evaluate(
      ({ later, missed }) => {
        const w = window as unknown as { holeSeen: boolean };
        w.holeSeen = false;
        const check = () => {
          const text = document.body.innerText;
          if (text.includes(later) && missed.some((m) => !text.includes(m))) w.holeSeen = true;
        };
        new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
      },
      { later: `Back again ${tag}`, missed: gap },
    );

    // The server answers the page's first two reads after the way back with an error, as if it fell again.
    refusedReads = 2;
    holding = false;
    // The page's back-off has grown over the earlier drops of this file: give it the longest wait it can take.
    await expect.poll(() => adaSockets.some((s) => !s.closed), { timeout: 60_000 }).toBe(true);
    const later = `Back again ${tag}`;
    await say(bruno.page, later);

    await exactlyOnce([first, ...gap, later]);
    expect(refusedReads).toBe(0);
    await orderMatches(ada.page, [first, ...gap, later]);
    expect(await ada.page.evaluate(() => (window as unknown as { holeSeen: boolean }).holeSeen)).toBe(false);
  });
});
