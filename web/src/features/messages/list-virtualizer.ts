// The message list's virtualiser: the rows a scroll brings into view are drawn as a transition, in slices the
// browser can paint and take input between, while a measured row is moved at once.
import {
  defaultRangeExtractor,
  elementScroll,
  measureElement,
  observeElementOffset,
  observeElementRect,
  Virtualizer,
  type VirtualItem,
  type VirtualizerOptions,
} from '@tanstack/react-virtual';
import { startTransition, useCallback, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { measureInPlace } from './measurements-in-place';
import { releaseRowsByNewMap } from './row-elements';

export type ListVirtualizer = Virtualizer<HTMLDivElement, Element>;
export type ListVirtualizerOptions = Omit<VirtualizerOptions<HTMLDivElement, Element>, 'observeElementRect' | 'observeElementOffset' | 'scrollToFn' | 'onChange'>;

/** The rows in view as last drawn: their range (without overscan) and the rows it indexes. */
interface Shown {
  rows: unknown;
  startIndex: number;
  endIndex: number;
}

/**
 * Which rows to draw: the range a scroll moved to reaches the list through a transition (`shown`), so an
 * urgent render in the meantime (a row measured, a message in) draws the rows already drawn at their new
 * places instead of a whole screen of new ones. When the rows themselves changed since (older history above,
 * a new message), the indexes of `shown` name other rows, and the virtualiser's own range is drawn.
 */
export function rowsToDraw(virtualizer: ListVirtualizer, shown: Shown | null, rows: unknown): VirtualItem[] {
  const live = virtualizer.getVirtualItems();
  const count = virtualizer.options.count;
  if (!shown || shown.rows !== rows || count === 0) return live;
  const first = live[0];
  const last = live[live.length - 1];
  const indexes = defaultRangeExtractor({
    startIndex: Math.min(shown.startIndex, count - 1),
    endIndex: Math.min(shown.endIndex, count - 1),
    overscan: virtualizer.options.overscan,
    count,
  });
  if (first && last && indexes[0] === first.index && indexes[indexes.length - 1] === last.index) return live;
  // Brought up to date by the virtualiser's own range above.
  const measurements = virtualizer.measurementsCache;
  return indexes.map((i) => measurements[i]!);
}

/** Whether `drawn` holds every row the virtualiser would draw for `range` (with its overscan). */
function drawsRange(virtualizer: ListVirtualizer, range: { startIndex: number; endIndex: number }, drawn: ReadonlySet<Key>): boolean {
  const { count, overscan, getItemKey } = virtualizer.options;
  if (count === 0) return false;
  const indexes = defaultRangeExtractor({ startIndex: range.startIndex, endIndex: range.endIndex, overscan, count });
  return indexes.every((i) => drawn.has(getItemKey(i)));
}

const ANCHOR_SEARCH_ROWS = 8;

type Key = VirtualItem['key'];

/** How the list finds a row again after its rows changed: by key, and which rows may hold the reader's place. */
export interface RowAnchoring {
  /** The index of a row in the new rows, -1 when it is gone. */
  indexOf: (key: Key) => number;
  /** Whether the reader's place may be kept on this row (a divider that moves with what arrives above may not). */
  canAnchor: (key: Key) => boolean;
}

/** A drawn row's place in its holder: as the list's render writes it, and as a measure moves it. */
export function rowPlace(start: number): string {
  return `translateY(${start}px)`;
}

/** Moves the drawn rows (and the holder's height) to where the virtualiser's measurements now put them. */
function placeRows(instance: ListVirtualizer, holder: HTMLElement | null): void {
  if (holder) holder.style.height = `${instance.getTotalSize()}px`;
  const measurements = instance.measurementsCache;
  for (const element of instance.elementsCache.values()) {
    if (!(element instanceof HTMLElement) || !element.isConnected) continue;
    const item = measurements[instance.indexFromElement(element)];
    if (item) element.style.transform = rowPlace(item.start);
  }
}

interface Anchor {
  key: Key;
  index: number;
  /** How far into the row the window's top was. */
  within: number;
  offset: number;
}

/** The row at the top of the window (the first that `canAnchor` allows, from there down), before the rows change. */
function readAnchor(virtualizer: ListVirtualizer, { canAnchor }: RowAnchoring): Anchor | null {
  const offset = virtualizer.scrollOffset;
  if (offset === null || !virtualizer.scrollElement) return null;
  const top = virtualizer.getVirtualItemForOffset(offset);
  if (!top) return null;
  const measurements = virtualizer.measurementsCache;
  for (let i = top.index; i < Math.min(measurements.length, top.index + ANCHOR_SEARCH_ROWS); i++) {
    const item = measurements[i];
    if (item && canAnchor(item.key)) return { key: item.key, index: i, within: offset - item.start, offset };
  }
  return null;
}

/**
 * Moves the virtualiser's offset so the anchor row is where it was: 'moved' when the list must be scrolled to
 * match, 'in place' when it already is, 'lost' when the row is gone or did not move (rows changed below it).
 */
function keepAnchor(virtualizer: ListVirtualizer, anchor: Anchor, { indexOf }: RowAnchoring): 'moved' | 'in place' | 'lost' {
  const { count, getItemKey } = virtualizer.options;
  // Rows changed below the window (a new message): the row is where it was, and so is the window.
  if (anchor.index < count && getItemKey(anchor.index) === anchor.key) return 'lost';
  const index = indexOf(anchor.key);
  if (index < 0 || index >= count) return 'lost';
  // Brings the measurements up to the new rows.
  virtualizer.getTotalSize();
  const item = virtualizer.measurementsCache[index];
  if (!item) return 'lost';
  // The offset the virtualiser knows can be behind the list's own, by a scroll whose event is still to come:
  // the reader is kept where they are, not where that event would have said.
  const el = virtualizer.scrollElement;
  const now = el ? el.scrollTop : anchor.offset;
  const offset = Math.max(0, item.start + anchor.within + (now - anchor.offset));
  if (Math.abs(offset - now) < 0.5) return 'in place';
  virtualizer.scrollOffset = offset;
  return 'moved';
}

/**
 * In the render that keeps the reader's row in place over rows that arrived above it, the rows in the window
 * and those already drawn: the new rows beyond the window (a page of older history above it) are not drawn in
 * the same urgent render, they follow in a transition. Null when that is every row of the range.
 */
function inViewOrDrawn(virtualizer: ListVirtualizer, items: VirtualItem[], drawnBefore: ReadonlySet<Key>): VirtualItem[] | null {
  const top = virtualizer.scrollOffset ?? 0;
  const bottom = top + (virtualizer.scrollRect?.height ?? 0);
  const kept = items.filter((item) => drawnBefore.has(item.key) || (item.end > top && item.start < bottom));
  return kept.length === items.length || kept.length === 0 ? null : kept;
}

/**
 * A virtualiser over the list's scroll element whose renders after a scroll run inside `startTransition`:
 * React draws the new rows in slices and lets the browser paint between them, and a further scroll meanwhile
 * joins the same transition instead of starting it over. A change of a row's measured height is drawn at once,
 * since the virtualiser has already moved the list to keep the reader in place and the rows must follow in
 * the same frame. `rows` names the rows the indexes refer to (a new value whenever they change).
 */
export function useListVirtualizer(
  options: ListVirtualizerOptions,
  rows: unknown,
  anchoring: RowAnchoring,
): {
  virtualizer: ListVirtualizer;
  items: VirtualItem[];
  containerRef: (node: HTMLElement | null) => void;
  /** Whether this render kept the reader's row in place over rows that changed above it (the list needs no scroll of its own). */
  keptInPlace: boolean;
} {
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  const [shown, setShown] = useState<Shown | null>(null);
  const rowsNow = useRef(rows);
  rowsNow.current = rows;
  // Whether a row was measured at another height since the last change was drawn.
  const resized = useRef(false);
  const measure = options.measureElement ?? measureElement;
  // The range last handed to a transition: the same range again is not asked for twice.
  const requested = useRef<Shown | null>(null);
  const resolved: VirtualizerOptions<HTMLDivElement, Element> = {
    observeElementRect,
    observeElementOffset,
    scrollToFn: elementScroll,
    ...options,
    measureElement: (element, entry, instance) => {
      const size = measure(element, entry, instance);
      const index = instance.indexFromElement(element);
      // A row not measured before holds the estimate it was placed at: one measured at that height has not moved anything.
      const held = instance.itemSizeCache.get(instance.options.getItemKey(index)) ?? instance.measurementsCache[index]?.size;
      if (held !== size) resized.current = true;
      return size;
    },
    onChange: (instance) => {
      if (resized.current) {
        resized.current = false;
        if (fromRef.current) {
          // Measured as the rows were attached, in a commit: the list is drawn again right after it, with
          // every row of the commit measured.
          rerender();
        } else {
          // Measured by the resize observer, after the frame's layout and before its paint: the rows are
          // moved in the document here, all at once and after every read, and React follows in the
          // transition. An urgent render now would start over a transition drawing the next rows, and
          // with a measure every frame while scrolling, that transition would never finish.
          placeRows(instance, container.current);
          startTransition(rerender);
        }
      }
      const range = instance.range;
      const asked = requested.current;
      if (asked && range && asked.rows === rowsNow.current && asked.startIndex === range.startIndex && asked.endIndex === range.endIndex) return;
      // Rows changed since the last range was handed over (a message came in), so every render draws the
      // virtualiser's own range (see rowsToDraw): when the last commit drew every row of this range already
      // (the list following its foot moved by the new row), there is nothing to draw.
      if (range && asked?.rows !== rowsNow.current && drawsRange(instance, range, drawnKeys.current)) return;
      const next = range ? { rows: rowsNow.current, startIndex: range.startIndex, endIndex: range.endIndex } : null;
      requested.current = next;
      startTransition(() => setShown(next));
    },
  };
  // The keys of the rows the last committed render drew.
  const drawnKeys = useRef<ReadonlySet<Key>>(new Set());
  const pendingScroll = useRef<number | null>(null);
  const fromRef = useRef(false);
  const container = useRef<HTMLElement | null>(null);
  // The scroll that keeps the reader in place goes to the list before the commit's first row is measured:
  // a row measured above the window moves the list from where it now is, not from where it was.
  const writePendingScroll = (el: HTMLDivElement | null) => {
    const top = pendingScroll.current;
    pendingScroll.current = null;
    if (top !== null && el && Math.abs(el.scrollTop - top) > 0.5) el.scrollTop = top;
  };
  const [virtualizer] = useState(() => {
    const v = new Virtualizer(resolved);
    measureInPlace(v);
    releaseRowsByNewMap(v);
    const measureAttached = v.measureElement;
    v.measureElement = (node) => {
      if (node) writePendingScroll(v.scrollElement);
      fromRef.current = true;
      try {
        measureAttached(node);
      } finally {
        fromRef.current = false;
      }
    };
    return v;
  });
  const containerRef = useCallback((node: HTMLElement | null) => {
    container.current = node;
  }, []);
  // Rows that arrive above (older history) would otherwise take the places of the rows the reader sees, and
  // this render would draw them and the list's correction after it would draw the old ones again: the row at
  // the top of the window keeps its place, in this render, and the list is scrolled to match before paint.
  const anchor = options.getItemKey !== virtualizer.options.getItemKey ? readAnchor(virtualizer, anchoring) : null;
  virtualizer.setOptions(resolved);
  const kept = anchor === null ? 'lost' : keepAnchor(virtualizer, anchor, anchoring);
  if (kept === 'moved') pendingScroll.current = virtualizer.scrollOffset;
  let items = rowsToDraw(virtualizer, shown, rows);
  const drawn = kept === 'lost' ? null : inViewOrDrawn(virtualizer, items, drawnKeys.current);
  if (drawn !== null) items = drawn;
  useLayoutEffect(() => virtualizer._didMount(), [virtualizer]);
  useLayoutEffect(() => {
    // The one scroll that keeps the reader in place, when no row of the commit was measured before.
    writePendingScroll(virtualizer.scrollElement);
    drawnKeys.current = new Set(items.map((item) => item.key));
    // The rows held back from this render (the older ones above the window) follow in a transition.
    if (drawn !== null) startTransition(rerender);
    return virtualizer._willUpdate();
  });
  return { virtualizer, items, containerRef, keptInPlace: kept !== 'lost' };
}
