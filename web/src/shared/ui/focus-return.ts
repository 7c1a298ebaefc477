import { useEffect, useState } from 'react';

/** Whether the focus is lost: on the page's body, where the browser leaves it when the focused element goes. */
function focusLost(): boolean {
  const el = document.activeElement;
  return el === null || el === document.body || el === document.documentElement;
}

/** How a control is told from the others: its kind and the name it shows or is given. */
function signature(el: Element): string {
  return `${el.tagName}|${el.getAttribute('aria-label') ?? ''}|${(el.textContent ?? '').trim()}`;
}

/**
 * The control that took the place of one the screen drew anew (a list that finished loading draws its
 * toolbar again): the only focusable element of the same kind and name, or none when it is not alone.
 */
function successorOf(gone: Element, sign: string): HTMLElement | null {
  const alike = Array.from(document.querySelectorAll<HTMLElement>(gone.tagName)).filter(
    (el) => signature(el) === sign && !el.matches(':disabled') && el.getClientRects().length > 0,
  );
  return alike.length === 1 ? alike[0]! : null;
}

/**
 * Remembers what had the focus when the calling component appeared and gives the focus back to it when the
 * component goes, if the focus went with it. Where the opener itself was drawn anew in the meantime, its
 * successor gets the focus: `fallback` finds it where it may have changed its name or moved (a card in
 * another column), otherwise the one control of the same kind and name.
 */
export function useFocusReturn(fallback?: () => HTMLElement | null): void {
  const [opener] = useState(() => {
    if (typeof document === 'undefined') return null;
    const el = document.activeElement;
    return el && el !== document.body ? { el: el as HTMLElement, sign: signature(el) } : null;
  });
  useEffect(
    () => () => {
      if (!focusLost()) return;
      const target = opener?.el.isConnected ? opener.el : (fallback?.() ?? (opener ? successorOf(opener.el, opener.sign) : null));
      target?.focus();
    },
    // The opener and the way to find it are those of the moment the component appeared.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
}
