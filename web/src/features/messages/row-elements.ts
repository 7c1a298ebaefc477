// The drawn rows' elements the virtualiser keeps by key, let go of by making its map again.
import type { Virtualizer } from '@tanstack/react-virtual';

interface ElementsInternals {
  elementsCache: Map<unknown, Element>;
  observer: { unobserve: (target: Element) => void };
}

/**
 * The virtualiser keeps each drawn row's element by key, and lets go of a row's element once it has left the
 * document by deleting it from that map. In WebKitGTK's engine a row deleted so still outlives every young
 * collection until the next full one, and with it all that its elements hold (for a message row, about 6 KB):
 * while scrolling a long history that is every row drawn, and each young collection's pause grows with them.
 * So the rows that left are let go by making the map again with the rows still in the document only.
 */
export function releaseRowsByNewMap(virtualizer: Virtualizer<HTMLDivElement, Element>): void {
  const internals = virtualizer as unknown as ElementsInternals;
  const measure = virtualizer.measureElement;
  virtualizer.measureElement = (node) => {
    if (node) {
      measure(node);
      return;
    }
    const elements = internals.elementsCache;
    let left = false;
    for (const element of elements.values()) {
      if (!element.isConnected) {
        left = true;
        break;
      }
    }
    if (!left) return;
    const kept = new Map<unknown, Element>();
    for (const [key, element] of elements) {
      if (element.isConnected) kept.set(key, element);
      else internals.observer.unobserve(element);
    }
    internals.elementsCache = kept;
  };
}
