import { Virtualizer, elementScroll, observeElementOffset, observeElementRect } from '@tanstack/react-virtual';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { releaseRowsByNewMap } from './row-elements';

// The rows the virtualiser's resize observer watches.
const watched = new Set<Element>();

class RecordingResizeObserver {
  observe(target: Element) {
    watched.add(target);
  }
  unobserve(target: Element) {
    watched.delete(target);
  }
  disconnect() {
    watched.clear();
  }
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', RecordingResizeObserver);
});

afterEach(() => {
  vi.unstubAllGlobals();
  watched.clear();
  document.body.innerHTML = '';
});

/** A virtualiser over `count` rows in a list box, with its rows' elements attached (each measured at 80 px). */
function listWithRows(count: number) {
  const box = document.createElement('div');
  document.body.append(box);
  const v = new Virtualizer<HTMLDivElement, Element>({
    count,
    getScrollElement: () => box,
    estimateSize: () => 60,
    measureElement: () => 80,
    getItemKey: (i) => `row-${i}`,
    observeElementRect,
    observeElementOffset,
    scrollToFn: elementScroll,
    initialRect: { width: 800, height: 600 },
  });
  releaseRowsByNewMap(v);
  v._didMount();
  v._willUpdate();
  const attach = (index: number) => {
    const row = document.createElement('div');
    row.setAttribute('data-index', String(index));
    box.append(row);
    v.measureElement(row);
    return row;
  };
  const rows = Array.from({ length: count }, (_, i) => attach(i));
  return { v, rows, attach };
}

const heldRows = (v: Virtualizer<HTMLDivElement, Element>) => [...v.elementsCache.values()];

describe('the drawn rows the virtualiser holds', () => {
  it('lets go of the rows that left the document, and keeps watching the others', () => {
    const { v, rows } = listWithRows(5);
    expect(heldRows(v)).toEqual(rows);
    rows[1]!.remove();
    rows[3]!.remove();
    // The list's commit detaches the rows' refs, as React does for rows it removes.
    v.measureElement(null);
    expect(heldRows(v)).toEqual([rows[0], rows[2], rows[4]]);
    expect(rows.map((row) => watched.has(row))).toEqual([true, false, true, false, true]);
  });

  it('holds and measures the rows drawn after some were let go', () => {
    const { v, rows, attach } = listWithRows(4);
    rows[0]!.remove();
    v.measureElement(null);
    const again = attach(0);
    expect(heldRows(v)).toContain(again);
    expect(watched.has(again)).toBe(true);
    expect(v.itemSizeCache.get('row-0')).toBe(80);
    // Nothing left: the rows held stay as they are.
    v.measureElement(null);
    expect(heldRows(v)).toHaveLength(4);
  });
});
