import { useCallback, type MouseEvent } from 'react';

/** Whether the element's text runs right to left (its own direction or the one it inherits). */
export function readsRightToLeft(el: Element): boolean {
  return getComputedStyle(el).direction === 'rtl';
}

/**
 * The mouse-down handler of an end-side pane's inner edge: dragging away
 * from the end widens the pane (left in left-to-right text, right in
 * right-to-left text, where the pane sits on the left). The setter clamps.
 */
export function useResizeDrag(width: number, setWidth: (px: number) => void) {
  return useCallback(
    (e: MouseEvent<HTMLElement>) => {
      e.preventDefault();
      const startX = e.clientX;
      const startWidth = width;
      const toStart = readsRightToLeft(e.currentTarget) ? 1 : -1;
      const body = document.body;
      const cursor = body.style.cursor;
      const select = body.style.userSelect;
      body.style.cursor = 'col-resize';
      body.style.userSelect = 'none';
      const move = (ev: globalThis.MouseEvent) => setWidth(startWidth + toStart * (ev.clientX - startX));
      const up = () => {
        body.style.cursor = cursor;
        body.style.userSelect = select;
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    },
    [width, setWidth],
  );
}
