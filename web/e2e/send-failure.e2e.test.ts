// Sending when the send fails, in real browsers: the text stays in the
// composer, and sending it again gives exactly one message, for the sender,
// for the other user and in the server's history. Two ways to fail: the
// server refuses the request, or it stores the message and the answer is
// lost on the way back (the retry must not store it twice).
import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;
let channelId = '';

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  bruno = await openSignedIn(server.origin, 'bruno@example.com');
  for (const p of [ada.page, bruno.page]) {
    await p.getByRole('region', { name: 'Channels' }).getByRole('link', { name: /^# launch/ }).click();
    await p.getByRole('heading', { name: '#launch' }).waitFor();
  }
  channelId = new URL(ada.page.url()).pathname.split('/')[2]!;
});

afterAll(async () => {
  await ada?.close();
  await bruno?.close();
  await server.dispose();
});

const main = (p: Page) => p.getByRole('region', { name: '#launch' });
const rows = (p: Page, text: string) => main(p).getByRole('article').filter({ hasText: text });
const isSend = (url: string, method: string) => method === 'POST' && new URL(url).pathname === `/api/conversations/${channelId}/messages`;

interface Failure {
  name: string;
  /** Arms one failed send; answers how to tell the failed attempt has finished. */
  arm: () => Promise<() => boolean>;
}

const failures: Failure[] = [
  {
    name: 'the server answers 500',
    arm: async () => {
      await server.control('/fail', { path: `/api/conversations/${channelId}/messages`, method: 'POST', status: 500, times: 1 });
      let done = false;
      const onResponse = (res: { url(): string; status(): number; request(): { method(): string } }) => {
        if (isSend(res.url(), res.request().method()) && res.status() === 500) {
          done = true;
          ada.page.off('response', onResponse);
        }
      };
      ada.page.on('response', onResponse);
      return () => done;
    },
  },
  {
    name: 'the message is stored but the answer is lost',
    arm: async () => {
      let armed = true;
      let done = false;
      const once = async (route: Route) => {
        if (!armed || !isSend(route.request().url(), route.request().method())) return route.fallback();
        armed = false;
        await route.fetch(); // reaches the server, which stores the message
        await route.abort('connectionreset');
        done = true;
      };
      await ada.page.route('**/api/conversations/**', once);
      return () => done;
    },
  },
];

describe('sending under a failure', () => {
  it.each(failures)('$name: the text stays and a retry yields exactly one message', async ({ arm }) => {
    const text = `Go/no-go at noon ${Date.now()}`;
    const box = main(ada.page).getByRole('textbox', { name: 'Message' });
    const sends: string[] = [];
    const onRequest = (req: { url(): string; method(): string; postData(): string | null }) => {
      if (isSend(req.url(), req.method())) sends.push(String((JSON.parse(req.postData() ?? '{}') as { clientMessageId?: string }).clientMessageId));
    };
    ada.page.on('request', onRequest);

    const failed = await arm();
    await box.fill(text);
    await box.press('Enter');
    await expect.poll(failed, { timeout: 15_000 }).toBe(true);
    // Give the page time to settle after the failure, then check the text is still there.
    await expect.poll(() => main(ada.page).getByRole('button', { name: 'Send' }).isEnabled(), { timeout: 15_000 }).toBe(true);
    expect(await box.inputValue()).toBe(text);
    expect(await rows(ada.page, text).count()).toBeLessThanOrEqual(1);

    // The retry: the same text, sent again.
    await box.press('Enter');
    await expect.poll(() => box.inputValue(), { timeout: 15_000 }).toBe('');
    await expect.poll(() => rows(ada.page, text).count(), { timeout: 15_000 }).toBe(1);
    await expect.poll(() => rows(bruno.page, text).count(), { timeout: 15_000 }).toBe(1);
    // The retry reused the attempt's client id, so the server could recognise it.
    expect(sends).toHaveLength(2);
    expect(sends[1]).toBe(sends[0]);
    ada.page.off('request', onRequest);
    await ada.page.unrouteAll({ behavior: 'wait' });

    // Nothing more arrives later, on either side or in the history: a mark Bruno sends after it reaches
    // both pages first, and a second copy of the text would have come before it.
    const mark = `Noted, see you then ${Date.now()}`;
    await pageApi(bruno.page, 'POST', `/conversations/${channelId}/messages`, {
      bodyMd: mark,
      parentId: null,
      attachments: [],
      clientMessageId: `m_mark${Date.now()}`,
    });
    for (const p of [ada.page, bruno.page]) await expect.poll(() => rows(p, mark).count(), { timeout: 15_000 }).toBe(1);
    expect(await rows(ada.page, text).count()).toBe(1);
    expect(await rows(bruno.page, text).count()).toBe(1);
    const history = await pageApi<{ messages: { bodyMd: string }[] }>(bruno.page, 'GET', `/conversations/${channelId}/messages?limit=50`);
    expect(history.messages.filter((m) => m.bodyMd === text)).toHaveLength(1);

    // Both pages after a reload agree.
    for (const p of [ada.page, bruno.page]) {
      await p.reload();
      await rows(p, text).waitFor({ timeout: 15_000 });
      expect(await rows(p, text).count()).toBe(1);
    }
  });
});
