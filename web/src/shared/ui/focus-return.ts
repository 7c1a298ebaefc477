import { useEffect, useState } from 'react';

/** Whether the focus is lost: on the page's body, where the browser leaves it when the focused element goes. */
function focusLost(): boolean {
  const el = document.activeElement;
  return el === null || el === document.body || el === document.documentElement;
}

/**
 * Remembers what had the focus when the calling component appeared and gives the focus back to it when the
 * component goes, if the focus went with it. Where the opener itself was drawn anew in the meantime (a card
 * that moved to another column), `fallback` finds its successor.
 */
export function useFocusReturn(fallback?: () => HTMLElement | null): void {
  const [opener] = useState(() => (typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null)));
  useEffect(
    () => () => {
      if (!focusLost()) return;
      const target = opener && opener !== document.body && opener.isConnected ? opener : (fallback?.() ?? null);
      target?.focus();
    },
    // The opener and the way to find it are those of the moment the component appeared.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
}
