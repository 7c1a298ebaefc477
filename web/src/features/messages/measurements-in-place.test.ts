import { Virtualizer, type VirtualizerOptions } from '@tanstack/react-virtual';
import { describe, expect, it } from 'vitest';
import { measureInPlace } from './measurements-in-place';

type Options = VirtualizerOptions<HTMLDivElement, Element>;

function optionsFor(keys: string[]): Options {
  return {
    count: keys.length,
    getScrollElement: () => null,
    estimateSize: () => 40,
    getItemKey: (i) => keys[i]!,
    observeElementRect: () => undefined,
    observeElementOffset: () => undefined,
    scrollToFn: () => undefined,
  };
}

/** Every row's key, start and size as the measurements answer them, and the total. */
function placesOf(v: Virtualizer<HTMLDivElement, Element>) {
  v.getTotalSize();
  const m = v.measurementsCache;
  return { total: v.getTotalSize(), rows: Array.from({ length: v.options.count }, (_, i) => [m[i]!.key, m[i]!.start, m[i]!.size]) };
}

describe('measureInPlace', () => {
  it('answers the same measurements as the virtualiser itself, through heights measured and pages added above and below', () => {
    let keys = Array.from({ length: 300 }, (_, i) => `m${i}`);
    const plain = new Virtualizer(optionsFor(keys));
    const inPlace = new Virtualizer(optionsFor(keys));
    measureInPlace(inPlace);
    const both = [plain, inPlace];
    const views: unknown[] = [];
    let seed = 7;
    const next = (n: number) => (seed = (seed * 48271) % 2147483647) % n;
    for (let step = 0; step < 60; step++) {
      const what = step % 6;
      if (what === 4) {
        // A page of older history above the rows, or (now and then) a new message below them.
        const page = Array.from({ length: 50 + next(1100) }, (_, i) => `p${step}-${i}`);
        keys = step % 12 === 4 ? [...page, ...keys] : [...keys, `new${step}`];
        for (const v of both) v.setOptions(optionsFor(keys));
      } else {
        // Rows measured at other heights than estimated or than before, near the top and anywhere else.
        const rows = Array.from({ length: 1 + next(6) }, () => (what % 2 === 0 ? next(40) : next(keys.length)));
        const heights = rows.map(() => 20 + next(200));
        for (const v of both) rows.forEach((index, i) => v.resizeItem(index, heights[i]!));
      }
      const [a, b] = both.map(placesOf);
      expect(b).toEqual(a);
      // Every pass answers a new view, so what compares them by identity sees the change.
      views.push(inPlace.measurementsCache);
    }
    expect(new Set(views).size).toBe(views.length);
  });
});
