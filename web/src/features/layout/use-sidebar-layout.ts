import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { pageStorage } from '../../shared/ui/page-storage';
import { readsRightToLeft } from '../../shared/ui/use-resize-drag';
import {
  readSidebarState,
  requestWidth,
  SIDEBAR_DEFAULT,
  shownWidth,
  sidebarKey,
  usableMaxWidth,
  writeSidebarState,
  type SidebarState,
} from './sidebar-state';

/** Arrow Left for Arrow Right and back; other keys as they are. */
function mirroredArrow(key: string): string {
  if (key === 'ArrowLeft') return 'ArrowRight';
  if (key === 'ArrowRight') return 'ArrowLeft';
  return key;
}

interface Drag {
  pointerId: number;
  startX: number;
  /** 1 when the sidebar widens to the right (left-to-right text), -1 when it widens to the left. */
  outward: 1 | -1;
  startWidth: number;
  restore: number;
  target: Element | null;
}

const innerWidth = () => (typeof window === 'undefined' ? null : window.innerWidth);

/** The sidebar's shown width, its limits and the handlers of its resize handle. */
export function useSidebarLayout() {
  const [state, setState] = useState<SidebarState>(() => readSidebarState(pageStorage()));
  const [windowWidth, setWindowWidth] = useState(innerWidth);
  const [resizing, setResizing] = useState(false);
  const drag = useRef<Drag | null>(null);
  const maxWidth = usableMaxWidth(windowWidth);
  const width = shownWidth(state, maxWidth);

  const setWidth = useCallback(
    (px: number) => {
      setState((s) => requestWidth(px, maxWidth, drag.current ? drag.current.restore : s.width));
    },
    [maxWidth],
  );

  const endResize = useCallback(() => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    try {
      if (d.target && 'releasePointerCapture' in d.target) (d.target as HTMLElement).releasePointerCapture(d.pointerId);
    } catch {
      // The capture is already gone.
    }
    setResizing(false);
  }, []);

  useEffect(() => {
    const onResize = () => {
      setWindowWidth(innerWidth());
      endResize();
    };
    window.addEventListener('resize', onResize);
    window.addEventListener('blur', endResize);
    return () => {
      window.removeEventListener('resize', onResize);
      window.removeEventListener('blur', endResize);
    };
  }, [endResize]);

  // Stored whenever it changes outside a drag, so a drag is written once, at its end.
  useEffect(() => {
    if (!resizing) writeSidebarState(pageStorage(), state);
  }, [state, resizing]);

  const startResize = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      if (e.button !== 0 || !e.isPrimary) return;
      e.preventDefault();
      const target = e.currentTarget;
      target.focus();
      try {
        target.setPointerCapture(e.pointerId);
      } catch {
        // Capture is a nicety; the drag works without it while the pointer stays on the handle.
      }
      const outward = readsRightToLeft(target) ? -1 : 1;
      drag.current = { pointerId: e.pointerId, startX: e.clientX, outward, startWidth: width, restore: state.width, target };
      setResizing(true);
    },
    [width, state.width],
  );

  const moveResize = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      const d = drag.current;
      if (!d || e.pointerId !== d.pointerId) return;
      setWidth(d.startWidth + d.outward * (e.clientX - d.startX));
    },
    [setWidth],
  );

  const toggle = useCallback(() => setState((s) => ({ ...s, collapsed: !s.collapsed })), []);
  const reset = useCallback(() => setState({ width: SIDEBAR_DEFAULT, collapsed: false }), []);

  const keyResize = useCallback(
    (e: KeyboardEvent<HTMLElement>) => {
      // In right-to-left text the sidebar sits on the right and widens to the left: the arrows swap.
      const key = readsRightToLeft(e.currentTarget) ? mirroredArrow(e.key) : e.key;
      const result = sidebarKey(key, e.shiftKey, state, maxWidth);
      if (!result) return;
      e.preventDefault();
      if (result.kind === 'toggle') toggle();
      else setWidth(result.px);
    },
    [state, maxWidth, toggle, setWidth],
  );

  return { width, maxWidth, collapsed: state.collapsed, resizing, toggle, reset, startResize, moveResize, endResize, keyResize };
}
