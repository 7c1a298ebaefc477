import { afterEach, describe, expect, it } from 'vitest';
import type { TokenStore } from '../../shared/api/token-store';
import { signOut } from '../auth';
import { KEPT_CONVERSATIONS, KEPT_ROWS, keepRowHeights, readRowHeights, ROW_HEIGHTS_KEY, rowHeightsView } from './row-heights';

const box = { width: 900, height: 640 };
const rows = (n: number, from = 0): [string, number][] => Array.from({ length: n }, (_, i) => [`m${from + i}`, 40 + ((from + i) % 7)]);

afterEach(() => localStorage.clear());

describe('kept row heights', () => {
  it('reads back what was kept, in the same window and language only', () => {
    const view = rowHeightsView('en');
    keepRowHeights('c1', view, box, [['date:1', 32], ['m1', 58], ['m2', 24]]);
    const kept = readRowHeights('c1', view);
    expect(kept?.list).toEqual(box);
    expect([...(kept?.heights ?? [])]).toEqual([['date:1', 32], ['m1', 58], ['m2', 24]]);
    expect(readRowHeights('c1', rowHeightsView('de'))).toBeNull();
    expect(readRowHeights('c1', `${window.innerWidth + 1}x${window.innerHeight}:en`)).toBeNull();
    expect(readRowHeights('c2', view)).toBeNull();
  });

  it('keeps the rows at the foot, and the most recently drawn conversations', () => {
    const view = rowHeightsView('en');
    keepRowHeights('long', view, box, rows(KEPT_ROWS + 25), localStorage, 1);
    const kept = [...readRowHeights('long', view)!.heights.keys()];
    expect(kept).toHaveLength(KEPT_ROWS);
    expect(kept[0]).toBe('m25');
    expect(kept.at(-1)).toBe(`m${KEPT_ROWS + 24}`);

    for (let i = 0; i < KEPT_CONVERSATIONS; i++) keepRowHeights(`c${i}`, view, box, rows(3), localStorage, 10 + i);
    // "long" was drawn before all the others: it goes first; the others stay.
    expect(readRowHeights('long', view)).toBeNull();
    expect(readRowHeights('c0', view)).not.toBeNull();
    // Drawing c0 again makes it the most recent: c1 is then the oldest.
    keepRowHeights('c0', view, box, rows(3), localStorage, 100);
    keepRowHeights('new', view, box, rows(3), localStorage, 101);
    expect(readRowHeights('c0', view)).not.toBeNull();
    expect(readRowHeights('c1', view)).toBeNull();
  });

  it('takes malformed storage for nothing kept, skips bad rows, and writes over it', () => {
    const view = rowHeightsView('en');
    for (const text of ['not json', '[1,2]', '{"c1":{"view":"x"}}', JSON.stringify({ c1: { at: 1, view, list: { width: 0, height: 5 }, rows: [['m1', 30]] } })]) {
      localStorage.setItem(ROW_HEIGHTS_KEY, text);
      expect(readRowHeights('c1', view)).toBeNull();
    }
    localStorage.setItem(ROW_HEIGHTS_KEY, JSON.stringify({ c1: { at: 1, view, list: box, rows: [['m1', 30], ['m2', -4], [7, 20], ['m3', 'tall'], ['m4', 44]] } }));
    expect([...readRowHeights('c1', view)!.heights]).toEqual([['m1', 30], ['m4', 44]]);
    localStorage.setItem(ROW_HEIGHTS_KEY, 'not json');
    keepRowHeights('c2', view, box, [['m9', 50]]);
    expect(readRowHeights('c2', view)?.heights.get('m9')).toBe(50);
  });

  it('keeps nothing for a list with no box or no measured rows', () => {
    const view = rowHeightsView('en');
    keepRowHeights('c1', view, { width: 0, height: 0 }, [['m1', 30]]);
    keepRowHeights('c2', view, box, []);
    expect(localStorage.getItem(ROW_HEIGHTS_KEY)).toBeNull();
  });

  it('goes at sign-out', async () => {
    keepRowHeights('c1', rowHeightsView('en'), box, [['m1', 30]]);
    const store: TokenStore = { get: () => null, set: () => undefined, clear: () => undefined };
    await signOut({ logout: async () => undefined, store, load: () => undefined });
    expect(localStorage.getItem(ROW_HEIGHTS_KEY)).toBeNull();
  });
});
