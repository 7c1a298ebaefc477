import { describe, expect, it } from 'vitest';
import { fetchAllPages, PAGE_LIMIT } from './fetch-all-pages';

/** A fake server of `count` pages; page i answers items [i] and the cursor "c/i+1" (a text that needs encoding). */
function pages(count: number, lastCursor: unknown = null) {
  const requested: string[] = [];
  const get = async (path: string) => {
    requested.push(path);
    const match = /cursor=([^&]*)/.exec(path);
    const index = match ? parseInt(decodeURIComponent(match[1]!).split('/')[1]!, 10) : 0;
    return { tasks: [index], nextCursor: index + 1 < count ? `c/${index + 1} +` : lastCursor };
  };
  return { get, requested };
}

describe('fetchAllPages', () => {
  it.each([
    ['one page with a null cursor', 1, null, 1],
    ['three pages, the last without a cursor', 3, undefined, 3],
    ['an empty cursor ends the list', 2, '', 2],
    ['a cursor that is no text ends the list', 2, 7, 2],
    ['60 pages load only the first 50', 60, null, PAGE_LIMIT],
  ])('%s', async (_name, count, lastCursor, requests) => {
    const fake = pages(count, lastCursor);
    const { items, last } = await fetchAllPages<number>('/tasks', 'tasks', { get: fake.get });
    expect(fake.requested).toHaveLength(requests);
    expect(items).toEqual(Array.from({ length: requests }, (_, i) => i));
    expect(last).toMatchObject({ tasks: [requests - 1] });
  });

  it('sends the cursor URL-encoded after the first page', async () => {
    const fake = pages(3);
    await fetchAllPages('/tasks', 'tasks', { get: fake.get });
    expect(fake.requested).toEqual(['/tasks', '/tasks?cursor=c%2F1%20%2B', '/tasks?cursor=c%2F2%20%2B']);
  });

  it('hands each page its items as soon as that page is read, before the next is asked for', async () => {
    const fake = pages(3);
    const heard: string[] = [];
    await fetchAllPages<number>('/tasks', 'tasks', {
      get: (path) => {
        heard.push(`ask ${fake.requested.length}`);
        return fake.get(path);
      },
      onPage: (items) => heard.push(`page ${items.join(',')}`),
    });
    expect(heard).toEqual(['ask 0', 'page 0', 'ask 1', 'page 1', 'ask 2', 'page 2']);
  });

  it('takes a page without the list as no items', async () => {
    const get = async () => ({ nextCursor: null });
    expect((await fetchAllPages('/goals', 'goals', { get })).items).toEqual([]);
  });
});
