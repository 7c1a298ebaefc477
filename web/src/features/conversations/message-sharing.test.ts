import { InfiniteQueryObserver } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { Message, MessagePage } from '../../../../protocol/src/api';
import { messagesQueryOptions } from './api/messages-query';
import type { MessagePages } from './message-pages';
import { shareMessagePages } from './message-sharing';
import { msg, pages, range } from '../../../tests/fakes/conversation-data';
import { testQueryClient } from '../../../tests/render';

/** A copy made the way an answer from the server arrives: equal content, new objects. */
const fresh = <T,>(value: T): T => structuredClone(value);

describe('shareMessagePages', () => {
  const older = range(1, 50);
  const newer = range(51, 100);
  const old = pages([older, true], [newer, true]);

  it('keeps every old page and message when an older page is put in front', () => {
    const front = range(0, 0).map((m) => ({ ...m, id: 'm0x' }));
    const next: MessagePages = { pages: [{ messages: front, hasMore: false }, ...old.pages], pageParams: [2, ...old.pageParams] };
    const shared = shareMessagePages(old, next) as MessagePages;
    expect(shared.pages[1]).toBe(old.pages[0]);
    expect(shared.pages[2]).toBe(old.pages[1]);
    expect(shared.pages[0]!.messages).toEqual(front);
  });

  it('answers the old data itself when a refetch brings the same content', () => {
    expect(shareMessagePages(old, fresh(old))).toBe(old);
  });

  it('keeps the unchanged messages of a page fetched again and takes the changed one', () => {
    const next = fresh(old);
    next.pages[1]!.messages[3] = { ...next.pages[1]!.messages[3]!, bodyMd: 'edited' };
    const shared = shareMessagePages(old, next) as MessagePages;
    expect(shared).not.toBe(old);
    expect(shared.pages[0]).toBe(old.pages[0]);
    const page = shared.pages[1]!;
    expect(page).not.toBe(old.pages[1]);
    page.messages.forEach((m, i) => {
      if (i === 3) {
        expect(m.bodyMd).toBe('edited');
        expect(m).not.toBe(old.pages[1]!.messages[3]);
      } else expect(m).toBe(old.pages[1]!.messages[i]);
    });
  });

  it('takes a page whose other fields changed, with its messages kept', () => {
    const next = fresh(old);
    next.pages[0]!.hasMore = false;
    const shared = shareMessagePages(old, next) as MessagePages;
    expect(shared.pages[0]!.hasMore).toBe(false);
    expect(shared.pages[0]!.messages[0]).toBe(older[0]);
  });

  it('leaves anything that is not a message list as it is', () => {
    const other = { a: 1 };
    expect(shareMessagePages(undefined, old)).toBe(old);
    expect(shareMessagePages(other, old)).toBe(old);
  });
});

describe('the message query', () => {
  it('keeps the loaded messages as they were when an older page comes in', async () => {
    const all: Message[] = range(1, 120).map((m) => msg(m.id, m.seq));
    const fetchPage = async (_c: string, _p: string | null | undefined, cursor: unknown): Promise<MessagePage> => {
      const end = typeof cursor === 'number' ? cursor - 1 : all.length;
      const start = Math.max(0, end - 50);
      return fresh({ messages: all.slice(start, end), hasMore: start > 0 });
    };
    const queryClient = testQueryClient();
    const observer = new InfiniteQueryObserver(queryClient, messagesQueryOptions('c1', null, fetchPage as never));
    const stop = observer.subscribe(() => undefined);
    try {
      await observer.refetch();
      const newest = observer.getCurrentResult().data!.pages[0]!;
      await observer.fetchPreviousPage();
      const middle = observer.getCurrentResult().data!.pages[0]!;
      await observer.fetchPreviousPage();
      const data = observer.getCurrentResult().data!;
      expect(data.pages.map((p) => p.messages.length)).toEqual([20, 50, 50]);
      expect(data.pages[1]).toBe(middle);
      expect(data.pages[1]!.messages[0]).toBe(middle.messages[0]);
      expect(data.pages[2]).toBe(newest);
    } finally {
      stop();
    }
  });
});
