// The drawn rows' contents, kept from one render of the list to the next.
import { useRef, type ReactElement } from 'react';
import type { VirtualItem } from '@tanstack/react-virtual';

/**
 * Each drawn row's content, the same element as at the last render while the row and the function that
 * draws it (made again whenever anything rows are drawn with changes) are the same. The list draws again at
 * every frame of a scroll, and moves its rows as those above them are measured; a row's content handed to
 * React as the same element is neither compared nor drawn again, and nothing is made for it.
 */
export function useKeptRowContents<Row>(items: readonly VirtualItem[], rows: readonly Row[], draw: (row: Row) => ReactElement): ReactElement[] {
  const last = useRef<{ draw: typeof draw; byKey: Map<VirtualItem['key'], { row: Row; element: ReactElement }> } | null>(null);
  const before = last.current?.draw === draw ? last.current.byKey : null;
  const byKey = new Map<VirtualItem['key'], { row: Row; element: ReactElement }>();
  const elements = items.map((item) => {
    const row = rows[item.index]!;
    const was = before?.get(item.key);
    const element = was && was.row === row ? was.element : draw(row);
    byKey.set(item.key, { row, element });
    return element;
  });
  last.current = { draw, byKey };
  return elements;
}
