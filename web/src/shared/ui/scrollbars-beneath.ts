import { useEffect } from 'react';

/**
 * Scroll bars beneath an open dialog, put away while it is open.
 *
 * An engine that draws overlay scroll bars (ones that take no room of their own, as WebKitGTK does) paints
 * them, when it draws without compositing, in a pass of their own after all the content, so a column's
 * scroll bar shows on top of a dialog over it. While a dialog is open, the scroll containers beneath it
 * are therefore turned to `overflow: hidden`: their offsets stay where they were, and an overlay scroll
 * bar takes no room, so nothing beneath moves. Engines with classic scroll bars paint them in order and
 * are left alone (hiding those would narrow the content beneath the dialog).
 */
const BENEATH = 'data-beneath-dialog';

let overlayScrollbars: boolean | undefined;

/** Whether this engine's scroll bars take no room beside the content they scroll. */
function drawsOverlayScrollbars(): boolean {
  if (overlayScrollbars === undefined) {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;top:-200px;width:100px;height:100px;overflow:scroll;visibility:hidden';
    document.body.append(probe);
    overlayScrollbars = probe.offsetWidth > 0 && probe.clientWidth === probe.offsetWidth;
    probe.remove();
  }
  return overlayScrollbars;
}

let openDialogs = 0;

function coverScrollbarsBeneath(): () => void {
  const root = document.getElementById('root');
  if (!root || !drawsOverlayScrollbars()) return () => {};
  openDialogs++;
  if (openDialogs === 1) {
    for (const el of root.querySelectorAll<HTMLElement>('*')) {
      const style = getComputedStyle(el);
      if (/auto|scroll/.test(style.overflowX + ' ' + style.overflowY)) el.setAttribute(BENEATH, '');
    }
  }
  return () => {
    openDialogs--;
    if (openDialogs === 0) for (const el of root.querySelectorAll(`[${BENEATH}]`)) el.removeAttribute(BENEATH);
  };
}

/** Puts the scroll bars beneath away for as long as the calling dialog is mounted. */
export function useScrollbarsBeneathCovered(): void {
  useEffect(coverScrollbarsBeneath, []);
}
