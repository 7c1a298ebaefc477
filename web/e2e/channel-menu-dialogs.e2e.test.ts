// The channel header's menu pressed the way an assistive technology presses:
// mouse events and a click with no pointer events, and the item chosen as soon
// as it is there, before the page has drawn a frame. After a delete that was
// not confirmed by name (a confirmation, a prompt and an alert, all answered),
// the menu is shut, and the next single press opens it again.
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { afterFrames, openBrowser, pageApi, signInByPassword, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  await server.start();
  ada = await openBrowser();
  await signInByPassword(ada.page, server.origin);
});

afterAll(async () => {
  await ada?.close();
  await server.dispose();
});

/** Presses the element without a pointer and, in the same task, the menu item `item` once it shows. */
function pressThenChoose(trigger: Locator, item: string | null): Promise<void> {
  return trigger.evaluate(async (element, item) => {
    const press = (target: Element) => {
      for (const type of ['mousedown', 'mouseup', 'click']) {
        target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, composed: true, button: 0 }));
      }
    };
    press(element);
    if (item === null) return;
    const find = () => [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === item);
    await new Promise<void>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!find()) return;
        observer.disconnect();
        resolve();
      });
      if (find()) resolve();
      else observer.observe(document.body, { childList: true, subtree: true });
    });
    press(find()!);
  }, item);
}

describe('the channel menu pressed without a pointer', () => {
  it('stays shut after a delete that was not confirmed, and opens on the next press', async () => {
    const page = ada.page;
    const name = 'menu-' + Date.now();
    const { id } = await pageApi<{ id: string }>(page, 'POST', '/conversations', { kind: 'channel', name });
    await page.goto(server.origin + '/c/' + id);
    await page.getByRole('heading', { name: '#' + name }).waitFor();

    const dialogs: string[] = [];
    page.on('dialog', (dialog) => {
      dialogs.push(`${dialog.type()}: ${dialog.message()}`);
      void (dialog.type() === 'prompt' ? dialog.accept('not-the-name') : dialog.accept());
    });
    const trigger = page.getByRole('button', { name: 'Channel actions' });
    const menu = page.getByRole('menu');

    for (let round = 1; round <= 3; round++) {
      await pressThenChoose(trigger, 'Delete channel…');
      await expect.poll(() => dialogs.length, { timeout: 10_000 }).toBe(round * 3);
      expect(dialogs.at(-1)).toBe("alert: Name didn't match — not deleted.");
      await menu.waitFor({ state: 'detached', timeout: 5_000 });
      // A few frames later the menu is still shut.
      await afterFrames(page, 5);
      expect(await menu.count()).toBe(0);
      expect(await trigger.getAttribute('aria-expanded')).toBe('false');
    }
    await pressThenChoose(trigger, null);
    await page.getByRole('menuitem', { name: 'Delete channel…' }).waitFor({ timeout: 5_000 });
    expect(dialogs).toHaveLength(9);
  });
});
