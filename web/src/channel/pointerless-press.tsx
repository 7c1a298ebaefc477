import { useRef, type ReactNode } from 'react';

/**
 * Holds a menu button so that a press without a pointer reaches it as its click alone. An assistive
 * technology presses an element with mousedown, mouseup and click and no pointerdown. The menu opens on
 * that click at once, but a mousedown would also queue a second opening for the next animation frame;
 * when the item is chosen before that frame comes (a screen reader is quick, and the engine may render no
 * frame in between), the menu closes on the choice and the queued opening shows it again, so the next
 * press on the button shuts it instead of opening it. A mouse or a finger sends pointerdown first and
 * keeps its usual press.
 */
export function PointerlessPress({ children }: { children: ReactNode }) {
  const pointerDown = useRef(false);
  return (
    <span
      style={{ display: 'contents' }}
      onPointerDownCapture={() => {
        pointerDown.current = true;
      }}
      onMouseDownCapture={(event) => {
        if (!pointerDown.current) event.stopPropagation();
        pointerDown.current = false;
      }}
    >
      {children}
    </span>
  );
}
