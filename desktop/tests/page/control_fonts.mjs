// The reference side of the shell's control-font case: the same page in Chromium, and whether the shell drew
// each control's text in the page's font.
//
//   node control_fonts.mjs ORIGIN SHELL_CONTROLS
//
// SHELL_CONTROLS holds one line "KIND<TAB>ROLE<TAB>NAME<TAB>VALUE..." per control, as the shell's screen
// showed it. ROLE is an accessibility role name ("push button", "entry"); NAME the accessible name ("~" and a
// part of it for a name that contains it).
// - KIND "text", a field, whose text the screen reader reads: VALUE is "WIDTH<TAB>TEXT<TAB>FAMILY<TAB>SIZE<TAB>
//   WEIGHT", the pixels the field's text TEXT is drawn over and the font the engine reports for it. The field
//   passes when that font is the one Chromium gives the same field (family, size and weight), Chromium's is
//   the page's own (the body's family), and the text's width is Chromium's within 3 %.
// - KIND "shot", a button: VALUE is a PNG of what the screen shows in the button's box. The width of its ink
//   (the pixels that are not the button's background) is its label's width, and passes within 3 % of the
//   same in a screenshot of the button in Chromium, whose font must be the page's.
// Widths alone cannot tell the page's font from the engine's own control font (13.3 px of the system font
// is about as wide as 14 px of the page's): the font the engine reports for a field is what does; the table
// shows the widths with the control's font reverted to the browser's own style sheet ("fallback") beside
// them. Prints a table; exit status 1 on a mismatch, 2 on a set-up fault.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [origin, controlsFile] = process.argv.slice(2);
if (!origin || !controlsFile) {
  console.error('usage: control_fonts.mjs ORIGIN SHELL_CONTROLS');
  process.exit(2);
}
const controls = readFileSync(controlsFile, 'utf8')
  .split('\n')
  .filter(Boolean)
  .map((line) => {
    const [kind, role, name, ...value] = line.split('\t');
    if (kind !== 'text') return { kind, role, name, shot: value[0] };
    const [width, text = '', family = '', size = '', weight = ''] = value;
    return { kind, role, name, width: Number(width), text, font: { family, pt: parseFloat(size), weight: Number(weight) } };
  });

const ROLES = { 'push button': 'button', entry: 'textbox' };
const tolerance = (px) => Math.max(1.5, px * 0.03);
/** The first family of a CSS font-family list, unquoted. */
const firstFamily = (list) => list.split(',')[0].trim().replace(/^["']|["']$/g, '');

/**
 * The horizontal extent of a PNG's ink: the columns holding pixels far from its most common colour (the
 * button's background), in the middle half of its rows and a few pixels in from its sides, so neither the
 * border nor rounded corners count.
 */
function inkWidth(base64) {
  return (async () => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const { data, width, height } = g.getImageData(0, 0, bitmap.width, bitmap.height);
    const counts = new Map();
    for (let i = 0; i < data.length; i += 4) {
      const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const background = [...counts].reduce((a, b) => (b[1] > a[1] ? b : a))[0];
    const [br, bg, bb] = [(background >> 16) & 255, (background >> 8) & 255, background & 255];
    const inset = 4;
    let left = Infinity;
    let right = -Infinity;
    for (let y = Math.floor(height / 4); y < Math.ceil((height * 3) / 4); y++) {
      for (let x = inset; x < width - inset; x++) {
        const i = (y * width + x) * 4;
        if (Math.abs(data[i] - br) + Math.abs(data[i + 1] - bg) + Math.abs(data[i + 2] - bb) > 120) {
          left = Math.min(left, x);
          right = Math.max(right, x);
        }
      }
    }
    return right >= left ? right - left + 1 : 0;
  })();
}

/** The width of TEXT laid out in a line of its own in the font of the element (a field's text has no node of its own to measure). */
async function textWidth(el, text) {
  const style = getComputedStyle(el);
  await document.fonts.load(`${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`, text);
  const span = document.createElement('span');
  span.textContent = text;
  span.style.cssText = 'position:fixed;inset-block-start:0;inset-inline-start:0;white-space:pre;visibility:hidden';
  for (const p of ['font-family', 'font-size', 'font-weight', 'font-style', 'font-stretch', 'letter-spacing', 'font-feature-settings', 'font-variation-settings']) {
    span.style.setProperty(p, style.getPropertyValue(p));
  }
  document.body.append(span);
  const width = span.getBoundingClientRect().width;
  span.remove();
  return width;
}

const profile = mkdtempSync(join(tmpdir(), 'control-fonts-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.TIDEWREN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = false;
try {
  const page = context.pages()[0] ?? (await context.newPage());
  // Screenshots are read in a blank page of their own, outside the application's content-security policy.
  const reader = await context.newPage();
  const ink = (png) => reader.evaluate(inkWidth, png.toString('base64'));
  await page.goto(origin + '/login');
  const locate = (c) => {
    const role = ROLES[c.role];
    if (!role) throw new Error(`no browser role for "${c.role}"`);
    const name = c.name.startsWith('~') ? c.name.slice(1) : c.name;
    return page.getByRole(role, { name, exact: !c.name.startsWith('~') }).first();
  };
  for (const c of controls) {
    await locate(c).waitFor({ timeout: 30_000 });
    if (c.kind === 'text') await locate(c).fill(c.text);
  }
  // Every face the page uses is loaded before anything is measured.
  await page.evaluate(() => document.fonts.ready);
  console.log(['width of', 'shell', 'page font', 'fallback', 'verdict'].join('\t'));
  for (const c of controls) {
    const control = locate(c);
    // The fallback is what the engine gives a form control of its own: the control's font reverted to the
    // browser's style sheet, as if the page had no rule for it.
    const revert = (on) => control.evaluate((el, on) => (on ? el.style.setProperty('font', 'revert') : el.style.removeProperty('font')), on);
    const look = await control.evaluate((el) => {
      const style = getComputedStyle(el);
      return { family: style.fontFamily, px: parseFloat(style.fontSize), weight: Number(style.fontWeight), page: getComputedStyle(document.body).fontFamily };
    });
    let shell;
    let pageWidth;
    let fallbackWidth;
    if (c.kind === 'text') {
      const line = () => control.evaluate(textWidth, c.text);
      shell = c.width;
      pageWidth = await line();
      await revert(true);
      fallbackWidth = await line();
      await revert(false);
    } else {
      shell = await ink(readFileSync(c.shot));
      pageWidth = await ink(await control.screenshot());
      await revert(true);
      fallbackWidth = await ink(await control.screenshot());
      await revert(false);
    }
    const problems = [];
    if (look.family !== look.page) problems.push(`Chromium itself gives it the font ${look.family}, not the page's ${look.page}`);
    if (c.font) {
      const want = { family: firstFamily(look.family), pt: look.px * 0.75, weight: look.weight };
      // The engine reports whole points.
      const samePt = [want.pt, Math.round(want.pt)].some((pt) => Math.abs(c.font.pt - pt) < 0.01);
      if (c.font.family !== want.family || !samePt || c.font.weight !== want.weight) {
        problems.push(`the shell gives it ${c.font.family} ${c.font.pt}pt ${c.font.weight}, not ${want.family} ${want.pt}pt ${want.weight}`);
      }
    }
    if (Math.abs(shell - pageWidth) > tolerance(pageWidth)) problems.push('the shell draws it wider or narrower than the page font');
    if (problems.length) failed = true;
    const px = (n) => n.toFixed(1);
    const shellFont = c.font ? ` (${c.font.family} ${c.font.pt}pt ${c.font.weight})` : '';
    console.log([`${c.kind === 'text' ? 'the text' : 'the label'} of ${c.role} "${c.name}"`, px(shell) + shellFont, px(pageWidth), px(fallbackWidth), problems.join('; ') || 'ok'].join('\t'));
  }
} catch (err) {
  console.error(err);
  process.exitCode = 2;
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failed && !process.exitCode) process.exitCode = 1;
