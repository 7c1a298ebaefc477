// Run on the board after `const opener = '...'` ("card": a card of the first scrolling column opens the
// task dialog; "learn": the board's Learn button opens its guide): opens that dialog over the column,
// scrolls the column beneath it, so that its scroll bar is drawn, and takes two pictures: as it is, and
// with the page beneath hidden. Inside the dialog's box the two must be the same: nothing beneath shows
// through it. Closed again, the dialog leaves the column scrolling as before. Answers the dialog's box and the column's scroll bar strip, in pixels of the pictures.
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
async function until(find, what) {
  for (let i = 0; i < 600; i++) {
    const found = find();
    if (found) return found;
    await frame();
  }
  throw new Error(`no ${what}`);
}
const column = await until(
  () => [...document.querySelectorAll('.board-cards')].find((list) => list.scrollHeight > list.clientHeight + 100),
  'column that scrolls',
);
const button =
  opener === 'card'
    ? column.querySelector('button')
    : [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Learn');
if (!button) throw new Error(`no ${opener} button`);
button.click();
const dialog = await until(() => document.querySelector('[role="dialog"]'), 'dialog');
// Its opening animation is over once its box stands still.
let box = null;
for (let still = 0; still < 5; ) {
  await frame();
  const now = JSON.stringify(dialog.getBoundingClientRect());
  still = now === box ? still + 1 : 0;
  box = now;
}
document.activeElement?.blur?.();
column.scrollTop += 80;
await shot('over');
document.getElementById('root').style.visibility = 'hidden';
await shot('alone');
const d = dialog.getBoundingClientRect();
const c = column.getBoundingClientRect();
document.getElementById('root').style.visibility = '';
const scrolled = column.scrollTop;
dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
await until(() => !document.querySelector('[role="dialog"]'), 'closed dialog');
if (getComputedStyle(column).overflowY !== 'auto' || column.scrollTop !== scrolled) {
  throw new Error(`the closed dialog left the column ${getComputedStyle(column).overflowY} at ${column.scrollTop}`);
}
const scale = devicePixelRatio;
return {
  dialog: [d.left, d.top, d.right, d.bottom].map((v) => Math.round(v * scale)),
  strip: [c.right - 14, c.top, c.right, c.bottom].map((v) => Math.round(v * scale)),
};
