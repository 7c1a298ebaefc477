// Arabic as a fluent reader reads it: a fraction, a handle and a channel name, a percentage and an agent's
// "@handle count" keep their own left-to-right order inside right-to-left lines, English texts from the server read as English sentences, a long English
// topic is cut at its end, the empty composer starts at the right, people typing are named from the right, and
// triangles that point the way of the line point left.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { DEMO_PASSWORD, openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openSignedIn>>;

type Conversation = { id: string; kind: 'channel' | 'dm'; name?: string | null };

async function conversations(page: Page): Promise<Conversation[]> {
  return (await pageApi<{ conversations: Conversation[] }>(page, 'GET', '/conversations')).conversations;
}

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  await ada.page.setViewportSize({ width: 1280, height: 800 });
  await ada.page.evaluate(() => localStorage.setItem('tw:language', 'ar'));
  await ada.page.reload();
  await ada.page.waitForFunction(() => document.documentElement.dir === 'rtl');
});

afterEach(async () => {
  await ada?.page.unrouteAll({ behavior: 'ignoreErrors' });
});

afterAll(async () => {
  await ada?.close();
  await server.dispose();
});

type Span = { left: number; right: number };

/** Where a piece of an element's text is drawn (its first occurrence, or its last with `last`). */
async function spanOf(place: Locator, part: string, last = false): Promise<Span> {
  return place.evaluate(
    (el, { part, last }) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const nodes: Text[] = [];
      for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n as Text);
      for (const node of last ? nodes.reverse() : nodes) {
        const at = last ? node.data.lastIndexOf(part) : node.data.indexOf(part);
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + part.length);
        const box = range.getBoundingClientRect();
        return { left: box.left, right: box.right };
      }
      throw new Error(`"${part}" is not in "${el.textContent}"`);
    },
    { part, last },
  );
}

/** Checks that the pieces are drawn left to right in the order given. */
async function expectLeftToRight(place: Locator, parts: string[]) {
  const spans = [];
  for (const part of parts) spans.push(await spanOf(place, part));
  for (let i = 1; i < spans.length; i++) expect(spans[i]!.left, `"${parts[i]}" after "${parts[i - 1]}"`).toBeGreaterThanOrEqual(spans[i - 1]!.right - 0.5);
}

describe('mixed-direction runs in Arabic', () => {
  it('reads a goal\'s "3 of 10 tasks done" as 3/10', async () => {
    const page = ada.page;
    const { goal } = await pageApi<{ goal: { id: string } }>(page, 'POST', '/goals', { title: 'Spring launch' });
    await page.route(/\/api\/goals(\?|$)/, async (route) => {
      const answer = await route.fetch();
      const body = (await answer.json()) as { goals: { id: string; taskCounts?: unknown }[] };
      for (const g of body.goals) if (g.id === goal.id) g.taskCounts = { total: 10, done: 3 };
      await route.fulfill({ response: answer, json: body });
    });
    await page.goto(server.origin + '/goals');
    const row = page.locator('.goals-row').filter({ hasText: 'Spring launch' });
    const progress = row.locator('span').filter({ hasText: /3.?\/.?10/u }).last();
    await progress.waitFor();
    await expectLeftToRight(progress, ['3', '/', '10']);
  });

  it('keeps the "@" in front of a handle and the "#" in front of a channel name', async () => {
    const page = ada.page;
    const { humans } = await pageApi<{ humans: { memberId: string; handle: string }[] }>(page, 'GET', '/members');
    const other = humans.find((h) => h.handle !== 'ada')!;
    await page.goto(server.origin + '/d/' + other.memberId);
    const handle = page.locator('.conv-head .tw-muted').filter({ hasText: /^@/ });
    await handle.waitFor();
    await expectLeftToRight(handle, ['@', other.handle]);

    const general = (await conversations(page)).find((c) => c.kind === 'channel' && c.name === 'general')!;
    await pageApi(page, 'POST', `/conversations/${general.id}/messages`, { bodyMd: 'zephyrine notes', parentId: null, attachments: [], clientMessageId: 'rtl-probe' });
    await page.locator('.tw-topbar-search input').fill('zephyrine');
    const place = page.locator('.tw-search-place').filter({ hasText: '#general' }).first();
    await place.waitFor();
    await expectLeftToRight(place, ['#', 'general']);
  });

  it('shows English inbox cards and notifications from the server as English sentences', async () => {
    const page = ada.page;
    const detail = '$8.67 of $10.00 used this month.';
    await page.route(/\/api\/needs-you(\?|$)/, (route) =>
      route.fulfill({
        json: {
          items: [
            {
              id: 'budget:workspace',
              kind: 'budget',
              priority: 'high',
              title: 'The team is close to its monthly agent budget',
              detail,
              createdAt: new Date().toISOString(),
              link: '/analytics',
              actions: ['open'],
              targetId: 'workspace',
            },
          ],
        },
      }),
    );
    await page.goto(server.origin + '/needs-you');
    const card = page.locator('.tw-needs-detail').filter({ hasText: detail });
    await card.waitFor();
    await expectLeftToRight(card, ['$8.67', 'of', '$10.00', 'month']);
    const stop = await spanOf(card, '.', true);
    expect(stop.left).toBeGreaterThanOrEqual((await spanOf(card, 'month')).right - 0.5);

    // The same in the notification drawer, whose titles come from the server too.
    const title = 'Spring launch used $8.67 of $10.00.';
    await page.route(/\/api\/notifications(\?|$)/, (route) =>
      route.fulfill({ json: { notifications: [{ id: 'n_rtl', kind: 'budget', title, readAt: null, createdAt: new Date().toISOString() }], hasMore: false } }),
    );
    await page.goto(server.origin + '/needs-you');
    await page.locator('.tw-bell').click();
    const shown = page.locator('.tw-notification-title').filter({ hasText: title });
    await shown.waitFor();
    await expectLeftToRight(shown, ['Spring', '$8.67', '$10.00']);
    expect((await spanOf(shown, '.', true)).left).toBeGreaterThanOrEqual((await spanOf(shown, '$10.00')).right - 0.5);
  });
});

describe('figures and handles of the work screens in Arabic', () => {
  const agent = (id: string, handle: string) => ({
    id,
    name: handle,
    handle,
    avatarColor: '#555',
    status: 'idle',
    tasksCompleted: 0,
    tasksOpen: { backlog: 0, in_progress: 0, review: 0 },
    runs: { total: 0, failed: 0, byTrigger: {} },
    actionsApplied: 0,
    messages: 0,
    taskComments: 0,
    approvalsPending: 0,
    costUsdMonth: 0,
    budgetUsdMonth: null,
    pauseReason: null,
    lastActiveAt: null,
  });

  it('keeps a number with its sign and lists each "@handle count" of a day whole, the first at the right', async () => {
    const page = ada.page;
    await page.route(/\/api\/analytics(\?|$)/, (route) =>
      route.fulfill({
        json: {
          days: 30,
          totals: { tasksCompleted: 16, tasksCompletedByHumans: 2, actionsApplied: 0, runs: 20, failedRuns: 3, openTasks: 0, costUsdMonth: 0, costUsdRange: 0 },
          series: [{ date: '2025-03-04', byAgent: { a1: 7, a2: 9 } }],
          agents: [agent('a1', 'scout'), agent('a2', 'wren')],
          recentCompletions: [],
        },
      }),
    );
    await page.goto(server.origin + '/analytics');
    const failed = page.locator('.tw-card .tw-err');
    await failed.waitFor();
    await expectLeftToRight(failed, ['15', '%']);
    const byHumans = page.locator('.tw-card .tw-muted').filter({ hasText: '+' });
    await expectLeftToRight(byHumans, ['+', '2']);

    // The day's tooltip, drawn as the page draws its own lines.
    const day = page.locator('.tw-chart-day').first();
    const title = (await day.getAttribute('title'))!;
    expect(title).toContain('@wren');
    await page.locator('.tw-analytics').evaluate((section, text) => {
      const line = document.createElement('p');
      line.className = 'rtl-probe';
      line.textContent = text;
      section.append(line);
    }, title);
    const drawn = page.locator('.rtl-probe');
    await expectLeftToRight(drawn, ['@', 'scout', '7']);
    await expectLeftToRight(drawn, ['@wren', '9']);
    expect((await spanOf(drawn, '9')).right).toBeLessThanOrEqual((await spanOf(drawn, '@scout')).left + 0.5);
  });

  it('keeps the progress of a task with its percent sign', async () => {
    const page = ada.page;
    const { task } = await pageApi<{ task: { id: string } }>(page, 'POST', '/tasks', { title: 'Percent probe', status: 'backlog', assignees: [] });
    await pageApi(page, 'PATCH', `/tasks/${task.id}`, { progress: 40 });
    await page.goto(server.origin + '/board?task=' + encodeURIComponent(task.id));
    // The progress line by its percent sign: every line carries its time, whose minutes can read 40 too.
    const line = page.locator('.board-activity li').filter({ hasText: '%' });
    await line.waitFor();
    await expectLeftToRight(line, ['@', 'ada']);
    await expectLeftToRight(line, ['40', '%']);
  });
});

describe('the conversation screen in Arabic', () => {
  it('cuts a long English topic at its end and starts the empty composer at the right', async () => {
    const page = ada.page;
    const general = (await conversations(page)).find((c) => c.kind === 'channel' && c.name === 'general')!;
    const topic = 'Release planning, '.repeat(12) + 'and the last word';
    await pageApi(page, 'PATCH', `/conversations/${general.id}`, { topic });
    await page.goto(server.origin + '/c/' + general.id);
    const shown = page.locator('.conv-topic');
    await shown.filter({ hasText: 'last word' }).waitFor();
    const box = (await shown.boundingBox())!;
    const first = await spanOf(shown, 'Release');
    expect(first.left).toBeGreaterThanOrEqual(box.x - 0.5);
    expect(first.right).toBeLessThanOrEqual(box.x + box.width + 0.5);
    expect((await spanOf(shown, 'word', true)).right).toBeGreaterThan(box.x + box.width);

    const composer = page.locator('.composer textarea').first();
    expect(await composer.evaluate((el) => getComputedStyle(el).direction)).toBe('rtl');
    await composer.fill('hello');
    expect(await composer.evaluate((el) => getComputedStyle(el).direction)).toBe('ltr');
    await composer.fill('');
    expect(await composer.evaluate((el) => getComputedStyle(el).direction)).toBe('rtl');
  });

  it('names two people typing in the order they are listed, the first at the right', async () => {
    const page = ada.page;
    const general = (await conversations(page)).find((c) => c.kind === 'channel' && c.name === 'general')!;
    await page.goto(server.origin + '/c/' + general.id);
    await page.locator('.composer textarea').first().waitFor();
    // Bruno and Chiara type, each with a session of their own; the line follows the order they are listed in.
    const typing = async (email: string) => {
      const login = await fetch(server.origin + '/api/auth/login', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email, password: DEMO_PASSWORD, session: 'token' }),
      });
      const { sessionToken } = (await login.json()) as { sessionToken: string };
      return () => fetch(`${server.origin}/api/conversations/${general.id}/typing`, { method: 'POST', headers: { authorization: `Bearer ${sessionToken}` } });
    };
    const bruno = await typing('bruno@example.com');
    const chiara = await typing('chiara@example.com');
    const line = page.locator('.typing-line');
    // A typing mark lasts a few seconds; the two keep typing until the line names both.
    await expect
      .poll(
        async () => {
          await bruno();
          await chiara();
          return line.innerText();
        },
        { timeout: 30_000 },
      )
      .toMatch(/Bruno Silva.*Chiara Rossi/s);
    const first = await spanOf(line, 'Bruno');
    const second = await spanOf(line, 'Chiara');
    expect(first.left, 'Bruno stands right of Chiara').toBeGreaterThanOrEqual(second.right - 0.5);
  });

  it('turns the triangles that point the way of the line to point left', async () => {
    const page = ada.page;
    await pageApi(page, 'POST', '/goals', { title: 'Triangle goal' });
    await page.goto(server.origin + '/goals');
    const toggle = page.locator('.goals-row').filter({ hasText: 'Triangle goal' }).locator('.goals-row-head button').first();
    await toggle.waitFor();
    // The closed goal's triangle is drawn mirrored, so it points to the left, the way an Arabic line runs.
    const drawn = (el: Element) => {
      const mark = [...el.querySelectorAll('*'), el].find((s) => s.textContent === '▸');
      return mark ? getComputedStyle(mark).transform : null;
    };
    expect(await toggle.evaluate(drawn)).toBe('matrix(-1, 0, 0, 1, 0, 0)');

    // A message chip's triangle turns round with the page.
    const general = (await conversations(page)).find((c) => c.kind === 'channel' && c.name === 'general')!;
    const send = (bodyMd: string, clientMessageId: string) =>
      pageApi(page, 'POST', `/conversations/${general.id}/messages`, { bodyMd, parentId: null, attachments: [], clientMessageId });
    await send('انظر m_abcdefghijklmnop هنا', 'rtl-chip-ar');
    await page.goto(server.origin + '/c/' + general.id);
    const chip = page.locator('.msg-body').filter({ hasText: 'انظر' }).locator('.idchip');
    await chip.waitFor();
    expect(await chip.evaluate(drawn)).toBe('matrix(-1, 0, 0, 1, 0, 0)');
  });
});
