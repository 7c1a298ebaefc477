import { describe, expect, it } from 'vitest';
import type { Message } from '../../../../protocol/src/api';
import { msg } from '../../../tests/fakes/conversation-data';
import { buildRows, RowBuilder, type MessageRow } from './rows';

const label = (ms: number) => 'day ' + new Date(ms).getDate();
const HOUR = 3_600_000;

/** 2 000 messages in 40 pages of 50, two or three in a row by one author, a new day every 500. */
function history(): Message[][] {
  const out: Message[][] = [];
  for (let p = 0; p < 40; p++) {
    const page: Message[] = [];
    for (let i = 0; i < 50; i++) {
      const n = p * 50 + i + 1;
      page.push(msg('m' + n, n, { memberId: 'a' + Math.floor(n / 3), ts: new Date(Date.UTC(2026, 2, 1) + Math.floor(n / 500) * 24 * HOUR + n * 60_000).toISOString() }));
    }
    out.push(page);
  }
  return out;
}

const shape = (rows: readonly MessageRow[]) => rows.map((r) => (r.kind === 'message' ? (r.grouped ? 'g:' : 'm:') + r.id : r.id));

describe('rows kept page by page', () => {
  it('a live message into a cache of 2 000 rebuilds only the last page, and the rows are those of the whole list', () => {
    const builder = new RowBuilder();
    const pages = history();
    const before = builder.build(pages, null, label).rows;
    expect(builder.rebuiltPages).toBe(40);
    const last = pages[39]!;
    const live = msg('m2001', 2001, { memberId: last[49]!.memberId, ts: new Date(Date.parse(last[49]!.ts) + 1000).toISOString() });
    const next = [...pages.slice(0, 39), [...last, live]];
    const after = builder.build(next, null, label).rows;
    expect(builder.rebuiltPages).toBe(1);
    expect(shape(after)).toEqual(shape(buildRows(next.flat(), null, label)));
    // Every row before the last page is the very object it was.
    const firstOfLast = before.findIndex((r) => r.id === last[0]!.id);
    for (let i = 0; i < firstOfLast; i++) expect(after[i]).toBe(before[i]);
    expect(after[after.length - 1]).toMatchObject({ kind: 'message', id: 'm2001', grouped: true });
  });

  it.each([
    ['an older page arrives', (p: Message[][]) => [[msg('m0', 0, { memberId: 'a0', ts: new Date(Date.parse(p[0]![0]!.ts) - 1000).toISOString() })], ...p], 2],
    ['a message in the middle is edited', (p: Message[][]) => p.map((page, i) => (i === 20 ? page.map((m, j) => (j === 10 ? { ...m, bodyMd: 'edited' } : m)) : page)), 1],
    ['the first message of a page is deleted', (p: Message[][]) => p.map((page, i) => (i === 10 ? [{ ...page[0]!, deletedAt: 'x' }, ...page.slice(1)] : page)), 1],
  ])('when %s, only the pages it touches are built again', (_name, change, rebuilt) => {
    const builder = new RowBuilder();
    const pages = history();
    builder.build(pages, null, label);
    const next = change(pages);
    const rows = builder.build(next, null, label).rows;
    expect(builder.rebuiltPages).toBe(rebuilt);
    expect(shape(rows)).toEqual(shape(buildRows(next.flat(), null, label)));
  });

  it('moving the read position rebuilds the pages it leaves and enters; the divider follows it across a page edge', () => {
    const builder = new RowBuilder();
    const pages = history();
    builder.build(pages, 'm1000', label);
    // m1000 ends page 20: the divider stands at the top of page 21.
    let model = builder.build(pages, 'm1000', label);
    expect(builder.rebuiltPages).toBe(0);
    expect(model.rows[model.rowIndex('new-m1001')]).toMatchObject({ kind: 'new' });
    model = builder.build(pages, 'm1990', label);
    expect(builder.rebuiltPages).toBe(3);
    expect(shape(model.rows)).toEqual(shape(buildRows(pages.flat(), 'm1990', label)));
    expect(model.rowIndex('new-m1001')).toBe(-1);
    expect(model.messageCount - 1 - model.messageIndex('m1990')).toBe(10);
  });

  it('finds rows and messages by id', () => {
    const builder = new RowBuilder();
    const pages = history();
    const model = builder.build(pages, null, label);
    expect(model.rows[model.rowIndex('m1234')]).toMatchObject({ kind: 'message', id: 'm1234' });
    expect(model.messageIndex('m1')).toBe(0);
    expect(model.messageIndex('m2000')).toBe(1999);
    expect(model.messageIndex('m1500')).toBe(1499);
    expect(model.messageIndex('nope')).toBe(-1);
    expect(model.rowIndex('nope')).toBe(-1);
  });

  it('new day labels (another language, the next day) build every page again', () => {
    const builder = new RowBuilder();
    const pages = history();
    builder.build(pages, null, label);
    const rows = builder.build(pages, null, (ms) => 'jour ' + new Date(ms).getDate()).rows;
    expect(builder.rebuiltPages).toBe(40);
    expect(rows[0]).toMatchObject({ kind: 'date', label: 'jour 1' });
  });
});
