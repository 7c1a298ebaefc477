// How the message list keeps what the reader sees in place while rows are measured.
import type { VirtualItem, Virtualizer } from '@tanstack/react-virtual';

/** What of the virtualiser the rule reads and corrects. */
export type AnchoredList = Pick<Virtualizer<HTMLDivElement, Element>, 'scrollElement' | 'scrollOffset' | 'itemSizeCache' | 'scrollDirection'>;

/**
 * Whether a row measured at another height than it had moves the list by the difference, so what the reader
 * sees stays put: for a row above the window (on its first measure, one whose top is above it). The
 * virtualiser moves the list from the position it last heard of; when the reader has scrolled since and the
 * scroll event is still to come, that position is stale, and moving from it would take the reader back (from
 * the top of a list just opened to its foot). It is brought to where the reader is first, as that scroll
 * event will.
 */
export function keepsReaderInPlace(item: VirtualItem, _delta: number, instance: AnchoredList): boolean {
  const el = instance.scrollElement;
  if (el && instance.scrollOffset !== null && Math.abs(el.scrollTop - instance.scrollOffset) > 1) instance.scrollOffset = el.scrollTop;
  const offset = instance.scrollOffset ?? 0;
  const firstMeasure = !instance.itemSizeCache.has(item.key);
  return firstMeasure ? item.start < offset : item.start + item.size <= offset && instance.scrollDirection !== 'backward';
}
