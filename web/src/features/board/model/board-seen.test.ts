import { describe, expect, it } from 'vitest';
import { BOARD_SEEN_PREFIX, newTaskCount, readBoardSeen } from './board-seen';

describe('board seen', () => {
  it('the first visit stores the current time, so the board badge starts at 0', () => {
    localStorage.clear();
    const now = Date.parse('2026-02-01T00:00:00Z');
    const seen = readBoardSeen(localStorage, 'W1', now);
    expect(seen).toBe(now);
    expect(localStorage.getItem(BOARD_SEEN_PREFIX + 'W1')).toBe(String(now));
    const tasks = [{ updatedAt: '2026-01-31T00:00:00Z' }, { updatedAt: '2026-02-02T00:00:00Z' }, { updatedAt: null }];
    expect(newTaskCount(tasks, seen)).toBe(1);
    localStorage.setItem(BOARD_SEEN_PREFIX + 'W1', 'garbage');
    expect(readBoardSeen(localStorage, 'W1', now + 5)).toBe(now + 5);
  });
});
