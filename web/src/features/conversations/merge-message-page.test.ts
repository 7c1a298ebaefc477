import { describe, expect, it } from 'vitest';
import type { Message, MessagePage } from '../../../../protocol/src/api';
import { mergeMessagePage, withLateArrivals } from './merge-message-page';
import { flattenPages, type MessagePages } from './message-pages';
import { appendMessage } from './message-patches';
import { messagesQueryOptions } from './api/messages-query';
import { messagesKey } from './api/query-keys';
import { ids, msg, pages, range } from '../../../tests/fakes/conversation-data';
import { testQueryClient } from '../../../tests/render';

interface Case {
  name: string;
  cached: MessagePages | undefined;
  fresh: { messages: Message[]; hasMore: boolean };
  /** Defaults to the cached list. */
  baseline?: Message[];
  expected: string[];
  hasMore: boolean;
}

const older = range(1, 50);
const newer = range(51, 80);

const cases: Case[] = [
  { name: 'an empty cache takes the fresh page', cached: undefined, fresh: { messages: range(10, 12), hasMore: true }, expected: ['m10', 'm11', 'm12'], hasMore: true },
  {
    name: 'an overlapping page keeps older history and the oldest page\'s hasMore',
    cached: pages([range(1, 20), false], [range(21, 40), true]),
    fresh: { messages: range(30, 45), hasMore: true },
    expected: range(1, 45).map((m) => m.id),
    hasMore: false,
  },
  {
    name: 'a page that directly continues the history keeps it',
    cached: pages([older, true]),
    fresh: { messages: newer, hasMore: true },
    expected: [...older, ...newer].map((m) => m.id),
    hasMore: true,
  },
  {
    name: 'a page that leaves a gap drops the older history',
    cached: pages([range(1, 10), false]),
    fresh: { messages: range(12, 20), hasMore: true },
    expected: range(12, 20).map((m) => m.id),
    hasMore: true,
  },
  {
    name: 'a complete fresh page replaces the list',
    cached: pages([range(1, 10), true]),
    fresh: { messages: range(5, 12), hasMore: false },
    expected: range(5, 12).map((m) => m.id),
    hasMore: false,
  },
  {
    name: 'a fresh page with a message lacking seq replaces the list, keeping what arrived meanwhile',
    cached: pages([[...range(1, 5), msg('live', 9)], true]),
    baseline: range(1, 5),
    fresh: { messages: [msg('m4', 4), msg('noseq')], hasMore: true },
    expected: ['m4', 'noseq', 'live'],
    hasMore: true,
  },
  {
    name: 'a message that arrived during the refresh and is newer than the page survives',
    cached: pages([[...range(1, 10), msg('m12', 12)], false]),
    baseline: range(1, 10),
    fresh: { messages: range(8, 11), hasMore: true },
    expected: [...range(1, 11).map((m) => m.id), 'm12'],
    hasMore: false,
  },
  {
    name: 'a message that arrived during the refresh and is inside the page goes (the page has it or it was deleted)',
    cached: pages([[...range(1, 10), msg('gone', 9.5)], false]),
    baseline: range(1, 10),
    fresh: { messages: range(8, 11), hasMore: true },
    expected: range(1, 11).map((m) => m.id),
    hasMore: false,
  },
  {
    name: 'an optimistic message survives any merge',
    cached: pages([[...range(1, 3), msg('tmp_abc')], false]),
    fresh: { messages: range(40, 41), hasMore: true },
    expected: ['m40', 'm41', 'tmp_abc'],
    hasMore: true,
  },
  {
    name: 'a message deleted on the server since the baseline disappears',
    cached: pages([range(1, 5), false]),
    fresh: { messages: [msg('m1', 1), msg('m2', 2), msg('m4', 4), msg('m5', 5)], hasMore: false },
    expected: ['m1', 'm2', 'm4', 'm5'],
    hasMore: false,
  },
];

describe('mergeMessagePage', () => {
  it.each(cases)('$name', ({ cached, fresh, baseline, expected, hasMore }) => {
    const result = mergeMessagePage(cached, fresh, baseline ?? flattenPages(cached));
    expect(ids(result)).toEqual(expected);
    expect(result.pages).toHaveLength(1);
    expect(result.pageParams).toEqual([null]);
    expect(result.pages[0]!.hasMore).toBe(hasMore);
  });

  it('takes the fresh copy of a message the cache held', () => {
    const cached = pages([range(1, 3), false]);
    const edited = msg('m3', 3, { bodyMd: 'new text' });
    const result = mergeMessagePage(cached, { messages: [msg('m2', 2), edited], hasMore: true }, flattenPages(cached));
    expect(flattenPages(result).find((m) => m.id === 'm3')!.bodyMd).toBe('new text');
  });
});

describe('the newest page with the messages that arrived while it was fetched', () => {
  it.each([
    ['nothing cached', undefined, range(1, 3), ['m1', 'm2', 'm3']],
    ['a newer event message is kept after the page', pages([[msg('m4', 4)], false]), range(1, 3), ['m1', 'm2', 'm3', 'm4']],
    ['an event message the page holds is not doubled', pages([[msg('m3', 3)], false]), range(1, 3), ['m1', 'm2', 'm3']],
    ['a message the page has left out (deleted meanwhile) is not brought back', pages([[msg('m2', 2)], false]), [msg('m1', 1), msg('m3', 3)], ['m1', 'm3']],
    ['an unconfirmed send is kept', pages([[msg('tmp_x', undefined, { memberId: 'me' })], false]), range(1, 2), ['m1', 'm2', 'tmp_x']],
    ['an empty page keeps every arrival', pages([[msg('m1', 1)], false]), [], ['m1']],
  ])('%s', (_name, cached, fresh, expected) => {
    const page = withLateArrivals({ messages: fresh, hasMore: true }, cached);
    expect(page.messages.map((m) => m.id)).toEqual(expected);
    expect(page.hasMore).toBe(true);
  });

  it('a live message during the first load of a list survives the load', async () => {
    const qc = testQueryClient({ gcTime: Infinity });
    let answer!: (page: MessagePage) => void;
    const fetchPage = () => new Promise<MessagePage>((resolve) => (answer = resolve));
    const loading = qc.fetchInfiniteQuery(messagesQueryOptions('c1', null, fetchPage));
    await new Promise((r) => setTimeout(r, 0));
    qc.setQueryData<MessagePages>(messagesKey('c1'), (data) => appendMessage(data, msg('m3', 3)));
    answer({ messages: range(1, 2), hasMore: false });
    await loading;
    expect(ids(qc.getQueryData<MessagePages>(messagesKey('c1')))).toEqual(['m1', 'm2', 'm3']);
  });
});
