import { renderHook } from '@testing-library/react';
import { Virtualizer } from '@tanstack/react-virtual';
import { afterEach, describe, expect, it } from 'vitest';
import { rowsToDraw, useListVirtualizer, type RowAnchoring } from './list-virtualizer';

const ROW = 60;

afterEach(() => {
  document.body.innerHTML = '';
});

/** A 600 px scroll box whose scroll position is what was last written, and whose content is `height()` tall. */
function scrollBox(top: number, height: () => number) {
  const el = document.createElement('div');
  document.body.append(el);
  let scrollTop = top;
  Object.defineProperty(el, 'scrollTop', { get: () => scrollTop, set: (v: number) => (scrollTop = Math.max(0, Math.min(v, height() - 600))), configurable: true });
  Object.defineProperty(el, 'clientHeight', { get: () => 600 });
  Object.defineProperty(el, 'scrollHeight', { get: () => height() });
  el.scrollTo = ((options: ScrollToOptions) => {
    if (typeof options.top === 'number') el.scrollTop = options.top;
  }) as typeof el.scrollTo;
  return el;
}

/** The hook over `keys`, one row of 60 px each, with the box scrolled to `top`. */
function listOf(initial: string[], top: number) {
  let keys = initial;
  const el = scrollBox(top, () => keys.length * ROW);
  const anchoringOf = (ks: string[]): RowAnchoring => ({
    indexOf: (key) => ks.indexOf(String(key)),
    canAnchor: (key) => !String(key).startsWith('day-'),
  });
  // The keys every render drew, in order.
  const renders: string[][] = [];
  const hook = renderHook(
    ({ rows }: { rows: string[] }) => {
      const result = useListVirtualizer(
        {
          count: rows.length,
          getScrollElement: () => el,
          estimateSize: () => ROW,
          getItemKey: (i) => rows[i]!,
          initialRect: { width: 800, height: 600 },
          initialOffset: top,
          overscan: 2,
        },
        rows,
        anchoringOf(rows),
      );
      renders.push(result.items.map((i) => String(i.key)));
      return result;
    },
    { initialProps: { rows: keys } },
  );
  return {
    el,
    hook,
    renders,
    show(next: string[]) {
      keys = next;
      hook.rerender({ rows: next });
    },
    /** Where a row is drawn, from the top of the box. */
    place(key: string) {
      const item = hook.result.current.items.find((i) => i.key === key);
      return item ? item.start - el.scrollTop : null;
    },
  };
}

const range = (prefix: string, from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `${prefix}${from + i}`);

describe('the message list virtualiser', () => {
  it('keeps the rows the reader sees in place when older rows arrive above, in the render that draws them', () => {
    const list = listOf(range('m', 50, 99), 130);
    expect(list.place('m52')).toBe(-10);
    list.show([...range('m', 0, 49), ...range('m', 50, 99)]);
    expect(list.el.scrollTop).toBe(50 * ROW + 130);
    expect(list.place('m52')).toBe(-10);
    // The rows drawn are the ones that were in view, not the older ones that took their indexes.
    const drawn = list.hook.result.current.items.map((i) => i.key);
    expect(drawn).toContain('m53');
    expect(drawn).not.toContain('m2');
  });

  it('draws the older rows above the window after the render that keeps the place, not in it', () => {
    // At the top of the list: rows m50 to m59 in view, m60 and m61 beyond it, nothing above.
    const list = listOf(range('m', 50, 99), 0);
    const before = new Set(list.hook.result.current.items.map((i) => String(i.key)));
    expect(before.has('m50')).toBe(true);
    const rendersBefore = list.renders.length;
    list.show([...range('m', 0, 49), ...range('m', 50, 99)]);
    const after = list.renders.slice(rendersBefore);
    // The render that kept the place drew only rows already drawn, and they still cover the window...
    expect(after[0]!.every((key) => before.has(key))).toBe(true);
    expect(after[0]).toEqual(expect.arrayContaining(range('m', 50, 59)));
    expect(list.el.scrollTop).toBe(50 * ROW);
    // ...and the older rows just above it came in the render after it.
    expect(list.hook.result.current.items.map((i) => i.key)).toEqual(expect.arrayContaining(['m48', 'm49']));
    expect(list.place('m50')).toBe(0);
  });

  it('keeps the place on a message, not on the day divider that moves up with the older messages of its day', () => {
    const list = listOf(['day-1', ...range('a', 1, 49)], 0);
    expect(list.place('a1')).toBe(ROW);
    list.show(['day-1', ...range('b', 1, 20), ...range('a', 1, 49)]);
    expect(list.place('a1')).toBe(ROW);
    expect(list.el.scrollTop).toBe(20 * ROW);
  });

  it('keeps the place of a scroll whose event has not come yet', () => {
    const list = listOf(range('m', 50, 99), 130);
    list.el.scrollTop = 250;
    list.show([...range('m', 0, 49), ...range('m', 50, 99)]);
    expect(list.el.scrollTop).toBe(50 * ROW + 250);
    expect(list.place('m54')).toBe(-10);
  });

  it('leaves the scroll alone when rows come in below', () => {
    const list = listOf(range('m', 0, 49), 130);
    list.show(range('m', 0, 59));
    expect(list.el.scrollTop).toBe(130);
    expect(list.place('m2')).toBe(-10);
  });
});

describe('the rows drawn between a scroll and its transition', () => {
  const keys = range('m', 0, 99);
  const at = (offset: number) =>
    new Virtualizer<HTMLDivElement, Element>({
      count: keys.length,
      getScrollElement: () => null,
      estimateSize: () => ROW,
      getItemKey: (i) => keys[i]!,
      scrollToFn: () => {},
      observeElementRect: () => {},
      observeElementOffset: () => {},
      initialRect: { width: 800, height: 600 },
      initialOffset: offset,
      overscan: 2,
    });

  it.each([
    { case: 'the range the transition last drew, at their current places', shownRows: keys, expected: [18, 33] },
    { case: "the virtualiser's own range once the rows changed", shownRows: [...keys], expected: [0, 11] },
  ])('are $case', ({ shownRows, expected }) => {
    // The virtualiser is at the top (rows 0 to 9 in view); the last transition drew rows 20 to 31.
    const v = at(0);
    const drawn = rowsToDraw(v, { rows: shownRows, startIndex: 20, endIndex: 31 }, keys);
    expect([drawn[0]!.index, drawn[drawn.length - 1]!.index]).toEqual(expected);
    for (const item of drawn) expect(item.start).toBe(item.index * ROW);
  });

  it('are the live range when nothing was drawn yet', () => {
    const drawn = rowsToDraw(at(20 * ROW), null, keys);
    expect(drawn[0]!.index).toBe(18);
  });
});
