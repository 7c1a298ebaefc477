import { describe, expect, it } from 'vitest';
import { msg } from '../../../tests/fakes/conversation-data';
import { estimateRowHeight } from './row-estimate';
import type { MessageRow } from './rows';

const head = (id: string): MessageRow => ({ kind: 'message', id, message: msg(id), grouped: false });
const inRun = (id: string): MessageRow => ({ kind: 'message', id, message: msg(id), grouped: true });
const day = (id: string): MessageRow => ({ kind: 'date', id, label: 'Today' });

describe('the estimate of a row not measured yet', () => {
  const rows = [day('d1'), head('a'), inRun('b'), inRun('c'), head('e'), inRun('f'), day('d2'), head('g'), inRun('h')];
  const heights = new Map([
    ['d1', 33],
    ['a', 62],
    ['b', 41],
    ['c', 81],
    ['e', 60],
  ]);
  it.each<[string, number, number]>([
    ['a row inside a run: the nearest measured row inside a run before it', 5, 81],
    ['a row that opens a run: the nearest measured one before it', 7, 60],
    ['a divider: the divider before it', 6, 33],
    ['the first row: the fallback', 0, 50],
  ])('%s', (_, index, wanted) => {
    expect(estimateRowHeight(rows, index, (id) => heights.get(id), 50)).toBe(wanted);
  });

  it('looks only a few rows back, and takes the fallback past the rows', () => {
    const long = [inRun('x'), ...Array.from({ length: 8 }, (_, i) => head('h' + i)), inRun('y')];
    expect(estimateRowHeight(long, 9, (id) => (id === 'x' ? 41 : undefined), 50)).toBe(50);
    expect(estimateRowHeight(long, 1, (id) => (id === 'x' ? 41 : undefined), 50)).toBe(50);
    expect(estimateRowHeight(long, 10, (id) => (id === 'x' ? 41 : undefined), 50)).toBe(50);
  });
});
