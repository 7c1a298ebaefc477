import type { KeyboardEvent } from 'react';

const ROW = '.msg[data-message-id]';

/**
 * The message list's keys: one Tab stop for the list, then the arrows (Home, End) move the focus from row
 * to row; from a focused row Tab goes on into its actions. The list itself, focused, goes to the newest row
 * on the first arrow.
 */
export function moveRowFocus(event: KeyboardEvent<HTMLElement>): void {
  const list = event.currentTarget;
  const target = event.target as HTMLElement;
  const onList = target === list;
  if (!onList && !target.matches(ROW)) return;
  const rows = [...list.querySelectorAll<HTMLElement>(ROW)];
  if (rows.length === 0) return;
  const at = onList ? rows.length : rows.indexOf(target);
  let next: number;
  switch (event.key) {
    case 'ArrowUp':
      next = Math.max(0, at - 1);
      break;
    case 'ArrowDown':
      next = onList ? rows.length - 1 : Math.min(rows.length - 1, at + 1);
      break;
    case 'Home':
      next = 0;
      break;
    case 'End':
      next = rows.length - 1;
      break;
    default:
      return;
  }
  event.preventDefault();
  rows[next]!.focus();
}
