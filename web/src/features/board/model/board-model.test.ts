import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Task } from '../../../../../protocol/src/tasks';
import { makeTask } from '../../../../tests/fakes/tasks';
import { boardColumns, boardStages, DEFAULT_STAGES, dropPosition, formatDueLong, formatDueShort, isFresh, isOverdue } from './board-model';

const NOW = Date.parse('2025-03-20T12:00:00Z');
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();

const task = (id: string, over: Partial<Task> = {}): Task => makeTask({ id, updatedAt: daysAgo(1), ...over });

describe('board stages', () => {
  it.each([
    ['no answer', undefined],
    ['an empty list', []],
  ])('%s gives the five default columns in order', (_name, records) => {
    expect(boardStages(records).map((s) => [s.id, s.title, s.glyph])).toEqual([
      ['backlog', 'Backlog', '◦'],
      ['in_progress', 'In progress', '●'],
      ['blocked', 'Blocked', '⊘'],
      ['review', 'Review', '◐'],
      ['done', 'Done', '✓'],
    ]);
  });

  it('sorts server stages by position and gives unknown ids the glyph "•"', () => {
    const records = [
      { stage: 'done', title: 'Done', position: 4 },
      { stage: 'review', title: 'Review', position: 3 },
      { stage: 'qa', title: 'QA', position: 2.5 },
      { stage: 'blocked', title: 'Blocked', position: 2 },
      { stage: 'backlog', title: 'Backlog', position: 0 },
      { stage: 'in_progress', title: 'In progress', position: 1 },
    ];
    const stages = boardStages(records);
    expect(stages.map((s) => s.id)).toEqual(['backlog', 'in_progress', 'blocked', 'qa', 'review', 'done']);
    expect(stages.find((s) => s.id === 'qa')!.glyph).toBe('•');
    expect(stages.find((s) => s.id === 'review')!.glyph).toBe('◐');
  });
});

describe('board columns', () => {
  const tasks = [
    task('b2', { position: 2, createdAt: '2025-01-02T00:00:00Z' }),
    task('b1', { position: 2, createdAt: '2025-01-01T00:00:00Z' }),
    task('b0', { position: -1 }),
    task('sub', { parentId: 'b1', position: 0 }),
    task('odd', { status: 'someday' }),
    task('d-new', { status: 'done', updatedAt: daysAgo(1), position: 9 }),
    task('d-mid', { status: 'done', updatedAt: daysAgo(13), position: 1 }),
    task('d-old', { status: 'done', updatedAt: daysAgo(15) }),
  ];
  const columns = boardColumns(tasks, DEFAULT_STAGES, NOW, false);
  const ids = (stage: string, cols = columns) => cols.find((c) => c.stage.id === stage)!.cards.map((t) => t.id);

  it('orders other columns by position, ties by creation, and leaves out subtasks and unknown stages', () => {
    expect(ids('backlog')).toEqual(['b0', 'b1', 'b2']);
    expect(columns.flatMap((c) => c.cards.map((t) => t.id))).not.toContain('sub');
    expect(columns.flatMap((c) => c.cards.map((t) => t.id))).not.toContain('odd');
  });

  it('orders "done" by last update, newest first, and folds cards older than 14 days', () => {
    expect(ids('done')).toEqual(['d-new', 'd-mid']);
    const done = columns.find((c) => c.stage.id === 'done')!;
    expect([done.hidden, done.older, done.total]).toEqual([1, 1, 3]);
    const open = boardColumns(tasks, DEFAULT_STAGES, NOW, true);
    expect(ids('done', open)).toEqual(['d-new', 'd-mid', 'd-old']);
    expect(open.find((c) => c.stage.id === 'done')!.hidden).toBe(0);
  });

  it('has nothing to fold when every done card is recent', () => {
    const done = boardColumns([task('d', { status: 'done' })], DEFAULT_STAGES, NOW, false).find((c) => c.stage.id === 'done')!;
    expect(done.older).toBe(0);
  });
});

describe('drop positions', () => {
  const column = [
    { id: 'a', position: 1 },
    { id: 'b', position: 2 },
    { id: 'c', position: 4 },
  ];
  it.each([
    ['an empty column', [], 0, 'x', 1],
    ['before the first card', column, 0, 'x', 0],
    ['between two cards', column, 1, 'x', 1.5],
    ['after the last card', column, 3, 'x', 5],
    ['within the same column, before the last', column, 2, 'a', 3],
    ['onto itself', column, 1, 'b', null],
  ])('%s', (_name, list, index, dragged, expected) => {
    expect(dropPosition(list, index, dragged)).toBe(expected);
  });
});

describe('due dates', () => {
  const due = '2025-03-20T00:00:00.000Z';
  // West of UTC, where local midnight of the stored time falls on the day before.
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'America/Los_Angeles';
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });
  it('show the stored UTC day', () => {
    expect(formatDueShort(due, 'en-US')).toBe('Mar 20');
    expect(formatDueLong(due, 'en-US')).toBe('Mar 20, 2025');
    expect(formatDueLong(null, 'en-US')).toBe('—');
  });

  it.each([
    ['during the due day', '2025-03-20T23:59:59Z', 'backlog', false],
    ['at its start', '2025-03-20T00:00:00Z', 'backlog', false],
    ['once the day has ended', '2025-03-21T00:00:00Z', 'backlog', true],
    ['a day later', '2025-03-22T08:00:00Z', 'review', true],
    ['in "done"', '2025-03-22T08:00:00Z', 'done', false],
  ])('overdue %s: %s', (_name, now, status, expected) => {
    expect(isOverdue(due, status, Date.parse(now))).toBe(expected);
  });

  it('are not overdue without a date', () => {
    expect(isOverdue(null, 'backlog', NOW)).toBe(false);
  });
});

describe('fresh cards', () => {
  it.each([
    ['updated after the last visit', daysAgo(1), NOW - 2 * 86_400_000, true],
    ['updated before it', daysAgo(3), NOW - 2 * 86_400_000, false],
    ['without a stored visit', daysAgo(1), 0, false],
  ])('%s', (_name, updatedAt, seen, expected) => {
    expect(isFresh({ updatedAt }, seen)).toBe(expected);
  });
});
