/**
 * Typing into an oversized composer text. Run after `npm run build -w web`, from the repository root:
 *
 *   npx tsx bench/web/composer-typing.ts [--chars 500000] [--keys 15] [--rounds 3]
 *
 * Ada pastes a text far over the message limit into the channel's composer (the box then shows why it
 * cannot be sent), then types single keys at its end. Per key: the time from the key's keydown to the
 * frame after the box changed, measured inside the page. The reference: a bare text area holding the
 * same text in the same page, typed into the same way (the browser's own cost of editing such a text).
 * Rounds alternate between the two; printed: the median per key of each and their ratio.
 */
import type { Page } from 'playwright-core';
import { signInByPassword } from '../../web/e2e/harness.js';
import { median, numberArg, runBench, withServerAndBrowser } from './bench-support.js';

const CHARS = numberArg('chars', 500_000);
const KEYS = numberArg('keys', 15);
const ROUNDS = numberArg('rounds', 3);


/** Notes, for every key, the time from its keydown to the frame after its input event. */
const PROBE = () => {
  const w = window as unknown as { __keyTimes: number[] };
  w.__keyTimes = [];
  let start = 0;
  window.addEventListener('keydown', () => (start = performance.now()), true);
  window.addEventListener('input', () => {
    requestAnimationFrame(() => setTimeout(() => w.__keyTimes.push(performance.now() - start), 0));
  });
};

async function typeKeys(page: Page, count: number): Promise<number[]> {
  await page.evaluate(() => ((window as unknown as { __keyTimes: number[] }).__keyTimes = []));
  for (let i = 0; i < count; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForFunction((n) => (window as unknown as { __keyTimes: number[] }).__keyTimes.length >= n, i + 1);
  }
  return page.evaluate(() => (window as unknown as { __keyTimes: number[] }).__keyTimes);
}

async function main() {
  await withServerAndBrowser(async (server, browser) => {
    const { page } = browser;
    await page.setViewportSize({ width: 1280, height: 900 });
    await signInByPassword(page, server.origin);
    await page.locator('.msg-list .msg').first().waitFor();
    const box = page.getByRole('main').getByRole('textbox', { name: 'Message' }).first();
    const big = 'lorem ipsum '.repeat(Math.ceil(CHARS / 12)).slice(0, CHARS);
    await box.focus();
    await page.keyboard.insertText(big);
    await page.locator('.composer-too-long').waitFor();
    await page.evaluate(PROBE);
    await page.evaluate((text) => {
      const bare = document.createElement('textarea');
      bare.id = 'bench-bare';
      bare.style.cssText = 'position:fixed;inset-block-start:0;inset-inline-start:0;inline-size:600px;block-size:42px;font:inherit;z-index:9999';
      bare.value = text;
      document.body.append(bare);
    }, big);

    const atEnd = (selector: string) =>
      page.evaluate((selector) => {
        const el = document.querySelector(selector) as HTMLTextAreaElement;
        el.focus();
        el.setSelectionRange(el.value.length, el.value.length);
      }, selector);
    const composerSelector = 'main textarea[aria-label="Message"]';
    // A warm-up round on each side, then the rounds interleaved.
    await atEnd(composerSelector);
    await typeKeys(page, 3);
    await atEnd('#bench-bare');
    await typeKeys(page, 3);
    const inBox: number[] = [];
    const inBare: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      await atEnd(composerSelector);
      inBox.push(...(await typeKeys(page, KEYS)));
      await atEnd('#bench-bare');
      inBare.push(...(await typeKeys(page, KEYS)));
    }
    const app = median(inBox);
    const ref = median(inBare);
    console.log(
      `composer holding ${CHARS.toLocaleString('en')} characters, key to the next frame: median ${app.toFixed(1)} ms over ${inBox.length} keys;` +
        ` bare text area with the same text: ${ref.toFixed(1)} ms; ratio ${(app / ref).toFixed(2)}`,
    );
  });
}

runBench(main);
