import { describe, expect, it } from 'vitest';
import { backoffDelay } from './backoff';
import { compareCursors, isCursor } from './cursor';
import { ResumeTracker } from './resume-tracker';

describe('isCursor', () => {
  it.each([
    ['0-0', true],
    ['1-5', true],
    ['18446744073709551615-18446744073709551615', true],
    ['18446744073709551616-0', false],
    ['0-18446744073709551616', false],
    ['01-5', false],
    ['1-05', false],
    ['1', false],
    ['1-2-3', false],
    ['-1-2', false],
    ['1- 2', false],
    ['', false],
    ['123456789012345678901-1', false],
    [5, false],
    [null, false],
  ])('%j -> %s', (value, ok) => {
    expect(isCursor(value)).toBe(ok);
  });
});

describe('compareCursors', () => {
  it.each([
    ['1-5', '1-5', 0],
    ['1-5', '1-6', -1],
    ['2-0', '1-99', 1],
    ['9-1', '10-0', -1],
    ['18446744073709551615-0', '18446744073709551614-9', 1],
    ['0-9007199254740993', '0-9007199254740992', 1],
  ])('%s vs %s', (a, b, order) => {
    expect(compareCursors(a, b)).toBe(order);
  });
});

describe('backoffDelay', () => {
  it.each([
    [0, 499],
    [1, 999],
    [2, 1998],
    [5, 15984],
    [6, 29970],
    [40, 29970],
    [-3, 499],
  ])('attempt %s with random 0.999 waits %s ms', (attempt, ms) => {
    expect(backoffDelay(attempt, () => 0.999)).toBe(ms);
  });
  it('is 0 with random 0', () => {
    expect(backoffDelay(4, () => 0)).toBe(0);
  });
});

describe('ResumeTracker', () => {
  const rt = (cursor: unknown, v = 1, resume = true) => ({ v, resume, workspaceId: 'w', cursor });
  type Row = [string, string | null, Record<string, unknown>, boolean, { deliver: boolean; resynced: boolean; resumed?: number }, string | null];
  const rows: Row[] = [
    ['first hello with resume adopts its cursor', null, { type: 'hello', rt: rt('3-4') }, false, { deliver: true, resynced: false }, '3-4'],
    ['reconnect hello with a cursor held keeps it', '3-9', { type: 'hello', rt: rt('3-20') }, true, { deliver: true, resynced: false }, '3-9'],
    ['reconnect hello without a cursor held resyncs', null, { type: 'hello', rt: rt('3-20') }, true, { deliver: true, resynced: true }, '3-20'],
    ['hello with a malformed cursor keeps last', null, { type: 'hello', rt: rt('x') }, false, { deliver: true, resynced: false }, null],
    ['hello without rt forgets the cursor', '3-9', { type: 'hello' }, false, { deliver: true, resynced: false }, null],
    ['hello with rt v 2 is no resume support', '3-9', { type: 'hello', rt: rt('3-20', 2) }, true, { deliver: true, resynced: true }, null],
    ['hello with resume false', '3-9', { type: 'hello', rt: rt('3-20', 1, false) }, true, { deliver: true, resynced: true }, null],
    ['resume.ok above last', '3-9', { type: 'resume.ok', replayed: 4, cursor: '3-12' }, false, { deliver: false, resynced: false, resumed: 4 }, '3-12'],
    ['resume.ok below last', '3-9', { type: 'resume.ok', replayed: 0, cursor: '3-2' }, false, { deliver: false, resynced: false, resumed: 0 }, '3-9'],
    ['resume.ok with no number', null, { type: 'resume.ok', replayed: 'x', cursor: '1-1' }, false, { deliver: false, resynced: false, resumed: 0 }, '1-1'],
    ['resume.resync with a cursor', '9-9', { type: 'resume.resync', cursor: '1-0' }, false, { deliver: false, resynced: true }, '1-0'],
    ['resume.resync without a cursor', '9-9', { type: 'resume.resync', cursor: null }, false, { deliver: false, resynced: true }, null],
    ['event equal to last is dropped', '2-2', { type: 'e', _c: '2-2' }, false, { deliver: false, resynced: false }, '2-2'],
    ['event below last is dropped', '2-2', { type: 'e', _c: '2-1' }, false, { deliver: false, resynced: false }, '2-2'],
    ['event above last moves it', '2-2', { type: 'e', _c: '3-0' }, false, { deliver: true, resynced: false }, '3-0'],
    ['event with a malformed cursor is delivered', '2-2', { type: 'e', _c: '2-x' }, false, { deliver: true, resynced: false }, '2-2'],
    ['event without a cursor is delivered', null, { type: 'e' }, false, { deliver: true, resynced: false }, null],
  ];
  it.each(rows)('%s', (_name, last, frame, reconnected, verdict, after) => {
    const tracker = new ResumeTracker();
    tracker.last = last;
    expect(tracker.judge(frame as { type: string }, reconnected)).toEqual(verdict);
    expect(tracker.last).toBe(after);
  });
});
