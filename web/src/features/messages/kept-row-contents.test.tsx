import { renderHook } from '@testing-library/react';
import type { VirtualItem } from '@tanstack/react-virtual';
import type { ReactElement } from 'react';
import { describe, expect, it } from 'vitest';
import { useKeptRowContents } from './kept-row-contents';

/** What a content element shows. */
const shown = (element: ReactElement | undefined) => (element?.props as { children: unknown }).children;

const item = (index: number, start: number, key = `r${index}`): VirtualItem => ({ key, index, start, size: 40, end: start + 40, lane: 0 });

describe('useKeptRowContents', () => {
  it('hands back the same content for a row drawn again unchanged, wherever it now is, and new content for whatever changed', () => {
    const rowsA = [{ text: 'a' }, { text: 'b' }, { text: 'c' }];
    const drawA = (row: { text: string }) => <p>{row.text}</p>;
    const drawB = (row: { text: string }) => <p>{row.text}!</p>;
    const hook = renderHook(({ items, rows, draw }) => useKeptRowContents(items, rows, draw), {
      initialProps: { items: [item(0, 0), item(1, 40)], rows: rowsA, draw: drawA },
    });
    const [first, second] = hook.result.current;

    // A scroll's render: one more row drawn, the others moved by a row measured above them.
    hook.rerender({ items: [item(0, 0), item(1, 56), item(2, 96)], rows: rowsA, draw: drawA });
    expect(hook.result.current[0]).toBe(first);
    expect(hook.result.current[1]).toBe(second);
    expect(shown(hook.result.current[2])).toBe('c');

    // A row edited (a new row object) gets new content; the one beside it keeps its own.
    const rowsB = [rowsA[0]!, { text: 'b2' }, rowsA[2]!];
    hook.rerender({ items: [item(0, 0), item(1, 56)], rows: rowsB, draw: drawA });
    expect(hook.result.current[0]).toBe(first);
    expect(shown(hook.result.current[1])).toBe('b2');

    // What rows are drawn with changed (the language, a highlight): every row is drawn again.
    hook.rerender({ items: [item(0, 0), item(1, 56)], rows: rowsB, draw: drawB });
    expect(hook.result.current.map(shown)).toEqual([['a', '!'], ['b2', '!']]);
  });
});
