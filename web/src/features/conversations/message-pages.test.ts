import { describe, expect, it } from 'vitest';
import { msg } from '../../../tests/fakes/conversation-data';
import { flattenKeepingPages, pagesOfList, type MessagePages } from './message-pages';

const pages = (...ids: string[][]): MessagePages => ({
  pages: ids.map((page) => ({ messages: page.map((id, i) => msg(id, i + 1)), hasMore: false })),
  pageParams: ids.map((_, i) => (i === 0 ? null : i)),
});

describe('flattenKeepingPages', () => {
  it('gives every reader of one answer the same list, remembering its pages; a new answer gets its own', () => {
    const data = pages(['m1', 'm2'], ['m3']);
    const list = flattenKeepingPages(data);
    expect(list.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
    expect(flattenKeepingPages(data)).toBe(list);
    expect(pagesOfList(list)).toEqual([data.pages[0]!.messages, data.pages[1]!.messages]);
    const older = { pages: [{ messages: [msg('m0', 1)], hasMore: false }, ...data.pages], pageParams: [null, ...data.pageParams] };
    const grown = flattenKeepingPages(older);
    expect(grown).not.toBe(list);
    expect(grown.map((m) => m.id)).toEqual(['m0', 'm1', 'm2', 'm3']);
    expect(pagesOfList(grown)?.[1]).toBe(data.pages[0]!.messages);
  });

  it('a list of one page is that page', () => {
    const data = pages(['m1']);
    expect(flattenKeepingPages(data)).toBe(data.pages[0]!.messages);
  });
});
