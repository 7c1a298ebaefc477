import { elementScroll, observeElementOffset, observeElementRect, Virtualizer } from '@tanstack/react-virtual';
import { afterEach, describe, expect, it } from 'vitest';
import { keepsReaderInPlace } from './scroll-anchor';

const ROW = 60;
const COUNT = 100;
let cleanups: (() => void)[] = [];
afterEach(() => {
  for (const c of cleanups) c();
  cleanups = [];
  document.body.innerHTML = '';
});

/** A list of 100 rows of 60 px in a 600 px box, scrolled to `top`, with the rule in place. */
function list(top: number) {
  const el = document.createElement('div');
  document.body.append(el);
  let scrollTop = 0;
  Object.defineProperty(el, 'scrollTop', { get: () => scrollTop, set: (v: number) => (scrollTop = v), configurable: true });
  Object.defineProperty(el, 'clientHeight', { get: () => 600 });
  Object.defineProperty(el, 'scrollHeight', { get: () => COUNT * ROW });
  el.scrollTo = ((options: ScrollToOptions) => {
    if (typeof options.top === 'number') scrollTop = options.top;
  }) as typeof el.scrollTo;
  const v = new Virtualizer<HTMLDivElement, Element>({
    count: COUNT,
    getScrollElement: () => el,
    estimateSize: () => ROW,
    scrollToFn: elementScroll,
    observeElementRect,
    observeElementOffset,
    initialRect: { width: 800, height: 600 },
    initialOffset: top,
  });
  v.shouldAdjustScrollPositionOnItemSizeChange = keepsReaderInPlace;
  cleanups.push(v._didMount());
  v._willUpdate();
  scrollTop = top;
  el.dispatchEvent(new Event('scroll'));
  // Every row measured once at its estimate, so a later size is a re-measure.
  for (let i = 0; i < COUNT; i++) v.resizeItem(i, ROW);
  return { el, v };
}

describe('rows measured while the reader scrolls', () => {
  it('a row above the window that grows moves the list with it, so the reader sees the same rows', () => {
    const { el, v } = list(3000);
    v.resizeItem(10, ROW + 40);
    expect(el.scrollTop).toBe(3040);
  });

  it('a row below the window that grows leaves the list where it is', () => {
    const { el, v } = list(3000);
    v.resizeItem(80, ROW + 40);
    expect(el.scrollTop).toBe(3000);
  });

  it('a reader who scrolled to the top before the scroll event came is not taken back to where the list was', () => {
    const { el, v } = list(5400);
    // The reader's scroll: the position changes now, its event comes later.
    el.scrollTop = 0;
    v.resizeItem(50, ROW + 40);
    expect(el.scrollTop).toBe(0);
    // A row above where the reader now is still keeps them in place.
    el.scrollTop = 1200;
    v.resizeItem(5, ROW + 20);
    expect(el.scrollTop).toBe(1220);
  });
});
