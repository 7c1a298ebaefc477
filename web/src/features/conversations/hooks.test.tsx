import { QueryClient } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ConversationList, Message, MessagePage, MeAnswer } from '../../../../protocol/src/api';
import { bus } from '../../shared/realtime/bus';
import { clearMarkedUnreadForTesting, markUnread } from './marked-unread';
import { conversationsKey, messagesKey } from './api/query-keys';
import { meQueryOptions } from '../../shared/session/session-queries';
import { conv, msg, range } from '../../../tests/fakes/conversation-data';
import { MARK_READ_SPACING_MS, useConversations, useMarkRead } from './use-conversations';
import { useMessages } from './use-messages';
import { providers, testQueryClient } from '../../../tests/render';

interface Route {
  match: RegExp;
  answer: (url: string) => unknown;
}

/** Answers the page's API calls from a table and records every address asked. */
function serve(routes: Route[]) {
  const asked: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      asked.push(url);
      const route = routes.find((r) => r.match.test(url));
      if (!route) return new Response(JSON.stringify({ error: 'not_found' }), { status: 404 });
      return new Response(JSON.stringify(route.answer(url) ?? {}), { status: 200, headers: { 'content-type': 'application/json' } });
    }),
  );
  return asked;
}

function wrapper(qc: QueryClient) {
  return providers({ client: qc, path: false });
}

function client() {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, { memberId: 'me1' } as MeAnswer);
  return qc;
}

afterEach(() => {
  vi.unstubAllGlobals();
  clearMarkedUnreadForTesting();
});

describe('useMessages', () => {
  it('two mounted main lists of one conversation count a thread reply once', async () => {
    const page: MessagePage = { messages: range(1, 3), hasMore: false };
    serve([{ match: /\/conversations\/c1\/messages\?limit=50$/, answer: () => page }]);
    const qc = client();
    const { result } = renderHook(
      () => ({ a: useMessages('c1'), b: useMessages('c1') }),
      { wrapper: wrapper(qc) },
    );
    await waitFor(() => expect(result.current.a.messages).toHaveLength(3));
    act(() => bus.emit({ type: 'message.new', conversationId: 'c1', message: msg('r1', 4, { parentId: 'm2' }) }));
    const root = () => result.current.b.messages.find((m: Message) => m.id === 'm2')!;
    await waitFor(() => expect(root().replyCount).toBeGreaterThan(0));
    expect(root().replyCount).toBe(1);
    expect(result.current.a.messages).toEqual(result.current.b.messages);
  });

  it('loads older pages by the oldest message\'s seq', async () => {
    const asked = serve([
      { match: /messages\?limit=50$/, answer: () => ({ messages: range(51, 100), hasMore: true }) },
      { match: /messages\?limit=50&beforeSeq=51$/, answer: () => ({ messages: range(1, 50), hasMore: false }) },
    ]);
    const qc = client();
    const { result } = renderHook(() => useMessages('c1'), { wrapper: wrapper(qc) });
    await waitFor(() => expect(result.current.hasOlder).toBe(true));
    await act(() => result.current.loadOlder());
    expect(result.current.messages.map((m) => m.seq)).toEqual(range(1, 100).map((m) => m.seq));
    expect(result.current.hasOlder).toBe(false);
    expect(asked.filter((u) => u.includes('beforeSeq'))).toHaveLength(1);
  });

  it('an older page asked for while the refresh of a list shown again is on its way lands beside the refreshed newest page', async () => {
    let newestAsked = 0;
    let releaseNewest = () => {};
    let releaseOlder = () => {};
    const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } });
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        if (/messages\?limit=50&beforeSeq=51$/.test(url)) {
          await new Promise<void>((resolve) => (releaseOlder = resolve));
          return json({ messages: range(1, 50), hasMore: false });
        }
        if (/messages\?limit=50$/.test(url)) {
          // The first answer loads the list; the mount refresh's answer is held until the test lets it go.
          if (newestAsked++ > 0) await new Promise<void>((resolve) => (releaseNewest = resolve));
          return json({ messages: range(51, 100), hasMore: true });
        }
        return new Response(JSON.stringify({ error: 'not_found' }), { status: 404 });
      }),
    );
    const qc = client();
    const first = renderHook(() => useMessages('c1'), { wrapper: wrapper(qc) });
    await waitFor(() => expect(first.result.current.hasOlder).toBe(true));
    first.unmount();
    // Shown again, the cached list is brought up to date with its newest page.
    const { result } = renderHook(() => useMessages('c1'), { wrapper: wrapper(qc) });
    await waitFor(() => expect(newestAsked).toBe(2));
    let older: Promise<unknown> = Promise.resolve();
    act(() => {
      older = result.current.loadOlder();
    });
    await waitFor(() => expect(result.current.isLoadingOlder).toBe(true));
    // The refresh's answer comes first, while the older page is still on its way; then the older page.
    await act(async () => releaseNewest());
    await act(async () => {
      releaseOlder();
      await older;
    });
    await waitFor(() => expect(result.current.messages.map((m) => m.seq)).toEqual(range(1, 100).map((m) => m.seq)));
    expect(result.current.hasOlder).toBe(false);
  });

  it('a thread list asks with its parent first, and a remount refreshes the cached list', async () => {
    let replies = [msg('root', 1), msg('r1', 2, { parentId: 'root' })];
    const asked = serve([{ match: /messages\?parent_id=root&limit=50$/, answer: () => ({ messages: replies, hasMore: false }) }]);
    const qc = client();
    const first = renderHook(() => useMessages('c1', 'root'), { wrapper: wrapper(qc) });
    await waitFor(() => expect(first.result.current.messages).toHaveLength(2));
    first.unmount();
    replies = [...replies, msg('r2', 3, { parentId: 'root' })];
    const again = renderHook(() => useMessages('c1', 'root'), { wrapper: wrapper(qc) });
    await waitFor(() => expect(again.result.current.messages.map((m) => m.id)).toEqual(['root', 'r1', 'r2']));
    expect(qc.getQueryData(messagesKey('c1', 'root'))).toMatchObject({ pageParams: [null] });
    expect(asked.length).toBeGreaterThanOrEqual(2);
  });
});

describe('useConversations', () => {
  it('subscribes to every conversation again whenever the list changes', async () => {
    serve([{ match: /\/conversations$/, answer: () => ({ conversations: [conv('c1'), conv('c2')] }) }]);
    const sent = vi.spyOn(bus, 'send');
    const qc = client();
    const { result } = renderHook(() => useConversations(), { wrapper: wrapper(qc) });
    await waitFor(() => expect(result.current.data?.conversations).toHaveLength(2));
    const subscribes = () => sent.mock.calls.map(([m]) => m.conversationId);
    expect(subscribes()).toEqual(['c1', 'c2']);
    act(() => bus.emit({ type: 'message.new', conversationId: 'c2', message: msg('n', 9, { memberId: 'x' }) }));
    await waitFor(() => expect(subscribes()).toEqual(['c1', 'c2', 'c1', 'c2']));
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[1]!.unreadCount).toBe(1);
  });
});

describe('useMarkRead', () => {
  it('does not mark a conversation the user marked unread, until it is opened again', async () => {
    const asked = serve([{ match: /\/read$/, answer: () => ({}) }]);
    const qc = client();
    qc.setQueryData<ConversationList>(conversationsKey, { conversations: [conv('c1', { unreadCount: 2 }), conv('c2')] });
    const { rerender } = renderHook(({ id, n }) => useMarkRead(id, n), { wrapper: wrapper(qc), initialProps: { id: 'c1', n: 1 } });
    await waitFor(() => expect(asked).toHaveLength(1));
    markUnread('c1');
    rerender({ id: 'c1', n: 2 });
    rerender({ id: 'c2', n: 2 });
    await waitFor(() => expect(asked).toHaveLength(2));
    rerender({ id: 'c1', n: 2 });
    await waitFor(() => expect(asked).toHaveLength(3));
    expect(asked.map((u) => u.replace(/^.*\/conversations\//, ''))).toEqual(['c1/read', 'c2/read', 'c1/read']);
  });

  it('marks a busy conversation once more after a short while, not once per new message', async () => {
    vi.useFakeTimers();
    try {
      const asked = serve([{ match: /\/read$/, answer: () => ({}) }]);
      const qc = client();
      const { rerender } = renderHook(({ n }) => useMarkRead('c1', n), { wrapper: wrapper(qc), initialProps: { n: 1 } });
      await vi.advanceTimersByTimeAsync(0);
      expect(asked).toHaveLength(1);
      for (let n = 2; n <= 20; n++) {
        rerender({ n });
        await vi.advanceTimersByTimeAsync(20);
      }
      // 380 ms after the first mark: the messages since wait for the one mark after the pause.
      expect(asked).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(MARK_READ_SPACING_MS);
      expect(asked).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(MARK_READ_SPACING_MS * 4);
      expect(asked).toHaveLength(2);
      rerender({ n: 21 });
      await vi.advanceTimersByTimeAsync(0);
      expect(asked).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
