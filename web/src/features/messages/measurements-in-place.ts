// The virtualiser's measurement pass over a column of rows, kept from copying its index of every row.
import type { Virtualizer } from '@tanstack/react-virtual';

/** What the virtualiser keeps of a single column's measurements: each row's key, and its start and size. */
interface SingleLane {
  /** The rows' keys by index (an index read through the measurements becomes that row's measurement object). */
  items: unknown[];
  /** Start and size of row i at 2i and 2i + 1. */
  flat: Float64Array;
}

interface PassInternals {
  getMeasurements: () => unknown;
  _singleLaneMeasurements: SingleLane | null;
  options: { count: number; lanes: number };
}

// Rows the start and size array is grown by beyond what the rows need, so a page of older history added
// above does not make it again at its exact new length.
const FLAT_SPARE_ROWS = 1024;

// The pass asks for a copy with `slice()` and nothing else does; a slice of a range of it is still a copy.
function sliceOrSame(this: unknown[], ...range: [number?, number?]): unknown[] {
  return range.length === 0 ? this : Array.prototype.slice.apply(this, range);
}

/**
 * The virtualiser makes its measurements again from the first row whose height changed, and to do so copies
 * its index of every row's key (and makes its start and size array again whenever the count grows). While
 * scrolling through a long history that is one copy of the whole index for every row measured: most of what
 * the list allocates. The measurements only ever read the latest index (the pass writes every entry from the
 * changed row on, and the rows before it are unchanged), so the index is kept and written in place, and the
 * start and size array is made with room to spare. Every pass still answers a new measurements view, so what
 * compares them by identity sees the change.
 */
export function measureInPlace(virtualizer: Virtualizer<HTMLDivElement, Element>): void {
  const internals = virtualizer as unknown as PassInternals;
  const pass = internals.getMeasurements;
  internals.getMeasurements = () => {
    const lane = internals._singleLaneMeasurements;
    const need = internals.options.count * 2;
    if (lane && internals.options.lanes === 1 && lane.flat.length < need) {
      const flat = new Float64Array(need + FLAT_SPARE_ROWS * 2);
      flat.set(lane.flat);
      lane.flat = flat;
    }
    const measurements = pass();
    const items = internals._singleLaneMeasurements?.items;
    // The pass copies the index with `slice()`: this index answers itself.
    if (items && !Object.prototype.hasOwnProperty.call(items, 'slice')) Object.defineProperty(items, 'slice', { value: sliceOrSame });
    return measurements;
  };
}
