import { useCallback, type MouseEvent } from 'react';

/**
 * The mouse-down handler of a right-hand pane's left edge: dragging left
 * widens the pane. The setter clamps.
 */
export function useResizeDrag(width: number, setWidth: (px: number) => void) {
  return useCallback(
    (e: MouseEvent<HTMLElement>) => {
      e.preventDefault();
      const startX = e.clientX;
      const startWidth = width;
      const body = document.body;
      const cursor = body.style.cursor;
      const select = body.style.userSelect;
      body.style.cursor = 'col-resize';
      body.style.userSelect = 'none';
      const move = (ev: globalThis.MouseEvent) => setWidth(startWidth - (ev.clientX - startX));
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
