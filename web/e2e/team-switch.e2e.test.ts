// Changing team in a real browser against the substitute server: through the rail, back and forth in quick
// succession, and by joining a team from an invitation. From the first frame that shows the chosen team, the
// pane, its authors, the composer and the sidebar are the chosen team's, and never again the team left.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openSignedIn, pageApi, rowsStill, sendFromComposer, signInByPassword, TestServer } from './harness';

interface Team {
  id: string;
  name: string;
  handle: string;
  /** Every conversation of the team, by id. */
  conversations: Set<string>;
  /** The channel "/" opens. */
  home: { id: string; name: string };
}

interface Me {
  workspaceId: string;
  workspaces: { id: string; name: string; handle: string }[];
}

interface ConversationList {
  conversations: { id: string; kind: string; name?: string }[];
}

/** What one drawn frame showed: the sidebar's team, its conversations, the pane's address and authors. */
interface Frame {
  team: string;
  listed: string[];
  path: string;
  authors: string[];
}

const server = new TestServer();

beforeAll(async () => {
  await server.start();
});

afterAll(async () => {
  await server.dispose();
});

/** The current team of the page's session, as the server sees it. */
async function currentTeam(page: Page): Promise<Team> {
  const me = await pageApi<Me>(page, 'GET', '/me');
  const list = await pageApi<ConversationList>(page, 'GET', '/conversations');
  const team = me.workspaces.find((w) => w.id === me.workspaceId)!;
  const home = list.conversations.find((c) => c.kind === 'channel')!;
  return { ...team, conversations: new Set(list.conversations.map((c) => c.id)), home: { id: home.id, name: home.name! } };
}

/** Starts noting down what every frame shows, until `framesSince` collects them. */
async function watchFrames(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __frames: unknown[]; __watch: number };
    cancelAnimationFrame(w.__watch);
    w.__frames = [];
    const note = () => {
      const sidebar = document.getElementById('workspace-sidebar');
      w.__frames.push({
        team: sidebar?.getAttribute('aria-label') ?? '',
        listed: [...(sidebar?.querySelectorAll<HTMLAnchorElement>('a[href^="/c/"]') ?? [])].map((a) => a.pathname.slice(3)),
        path: location.pathname,
        authors: [...document.querySelectorAll('.msg-author')].map((el) => el.textContent ?? ''),
      });
      w.__watch = requestAnimationFrame(note);
    };
    note();
  });
}

async function framesSince(page: Page): Promise<Frame[]> {
  return page.evaluate(() => {
    const w = window as unknown as { __frames: Frame[]; __watch: number };
    cancelAnimationFrame(w.__watch);
    return w.__frames;
  });
}

/**
 * The frames from the first one that shows `to` in the sidebar on, each of which must hold nothing of
 * `from`: neither one of its conversations in the pane (nor so the new team's getting-started card over
 * it) or in the sidebar, nor an author the team does not know.
 */
function leftovers(frames: Frame[], from: Team, to: Team): Frame[] {
  const first = frames.findIndex((f) => f.team === to.name);
  expect(first).toBeGreaterThanOrEqual(0);
  const of = (path: string) => /^\/[cd]\//.test(path) && from.conversations.has(path.slice(3));
  return frames
    .slice(first)
    .filter((f) => f.team !== to.name || of(f.path) || f.listed.some((id) => from.conversations.has(id)) || f.authors.some((a) => a.startsWith('mem_')));
}

/** Waits for the chosen team's home channel to be drawn whole, and checks what it shows and where it writes. */
async function landedIn(page: Page, team: Team, text: string): Promise<void> {
  await page.waitForURL((url) => url.pathname === '/c/' + team.home.id);
  const region = page.getByRole('region', { name: '#' + team.home.name });
  await region.getByRole('heading', { name: '#' + team.home.name }).waitFor();
  await page.getByRole('complementary', { name: team.name }).waitFor();
  await rowsStill(page);
  const authors = await page.locator('.msg-author').allTextContents();
  expect(authors.length).toBeGreaterThan(0);
  expect(authors.filter((a) => a.startsWith('mem_'))).toEqual([]);
  const listed = await page.locator('#workspace-sidebar a[href^="/c/"]').evaluateAll((links) => links.map((a) => (a as HTMLAnchorElement).pathname.slice(3)));
  expect(listed.filter((id) => !team.conversations.has(id))).toEqual([]);
  // What is typed there goes to the chosen team's channel.
  await sendFromComposer(region, text);
  const history = await pageApi<{ messages: { bodyMd: string }[] }>(page, 'GET', `/conversations/${team.home.id}/messages?limit=5`);
  expect(history.messages.map((m) => m.bodyMd)).toContain(text);
}

describe('changing team', () => {
  it('through the rail, ten times back and forth, shows only the team chosen from its first frame on', async () => {
    const browser = await openSignedIn(server.origin);
    const { page } = browser;
    try {
      const demo = await currentTeam(page);
      // A second team of Ada's, with a message of hers in its channel; creating it makes it current.
      await pageApi(page, 'POST', '/workspaces', { name: 'Harbor Works' });
      const harbor = await currentTeam(page);
      await pageApi(page, 'POST', `/conversations/${harbor.home.id}/messages`, { bodyMd: 'Harbor opens', attachments: [] });
      await pageApi(page, 'POST', `/workspaces/${demo.id}/switch`);
      await page.goto(server.origin + '/');
      await landedIn(page, demo, 'before the switches');

      for (let round = 1; round <= 10; round++) {
        const [from, to] = round % 2 === 1 ? [demo, harbor] : [harbor, demo];
        await watchFrames(page);
        await page.locator(`.ws-rail [title="${to.name} (@${to.handle})"]`).click();
        await landedIn(page, to, `round ${round} in ${to.name}`);
        expect(leftovers(await framesSince(page), from, to)).toEqual([]);
      }
    } finally {
      await browser.close();
    }
    // Eleven channels drawn and written to: on a loaded two-core machine that can take longer than one case's usual time.
  }, 240_000);

  it('by creating a team on the rail, opens the new team and nothing of the team left', async () => {
    const browser = await openSignedIn(server.origin);
    const { page } = browser;
    try {
      const from = await currentTeam(page);
      await page.getByRole('heading', { name: '#' + from.home.name }).waitFor();
      await rowsStill(page);
      await watchFrames(page);
      await page.getByRole('button', { name: 'Create a new workspace' }).click();
      await page.getByRole('textbox', { name: 'New workspace' }).fill('Quay Nine');
      await page.getByRole('button', { name: 'Create workspace' }).click();
      // The server makes the new team current as it creates it; its chip shows once the page knows it.
      await page.locator('.ws-rail [title="Quay Nine (@quay-nine)"]').waitFor();
      const quay = await currentTeam(page);
      expect(quay.name).toBe('Quay Nine');
      await pageApi(page, 'POST', `/conversations/${quay.home.id}/messages`, { bodyMd: 'Quay opens', attachments: [] });
      await landedIn(page, quay, 'first words on the quay');
      expect(leftovers(await framesSince(page), from, quay)).toEqual([]);
    } finally {
      await browser.close();
    }
  });

  it('by joining from an invitation, opens the team joined and nothing of the team left', async () => {
    // Ada makes a team and invites Bruno, who is in the demo team only.
    const ada = await openSignedIn(server.origin);
    const bruno = await openBrowser();
    try {
      await pageApi(ada.page, 'POST', '/workspaces', { name: 'Lantern Yard' });
      const lantern = await currentTeam(ada.page);
      await pageApi(ada.page, 'POST', `/conversations/${lantern.home.id}/messages`, { bodyMd: 'Lantern lit', attachments: [] });
      const invite = await pageApi<{ inviteUrl: string }>(ada.page, 'POST', '/auth/invite', { email: 'bruno@example.com' });

      const page = bruno.page;
      await signInByPassword(page, server.origin, 'bruno@example.com');
      const demo = await currentTeam(page);
      await page.getByRole('complementary', { name: demo.name }).waitFor();
      await rowsStill(page);
      // The invitation opens inside the loaded page, as the shell's invitation links do, over the caches of
      // the team Bruno is in.
      await page.evaluate((path) => {
        history.pushState(null, '', path);
        dispatchEvent(new PopStateEvent('popstate'));
      }, new URL(invite.inviteUrl).pathname);
      await watchFrames(page);
      await page.getByRole('button', { name: 'Join Lantern Yard' }).click();
      await landedIn(page, lantern, 'Bruno is here');
      expect(leftovers(await framesSince(page), demo, lantern)).toEqual([]);
    } finally {
      await bruno.close();
      await ada.close();
    }
  });
});
