import { describe, expect, it } from 'vitest';
import type { ConversationList, MeAnswer } from '../../../../protocol/src/api';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { clearUnreadCounts } from './conversation-patches';
import { retainConversationListListener, type EventSource } from './live-listeners';
import { conversationsKey } from './api/query-keys';
import { meQueryOptions } from '../../shared/session/session-queries';
import { conv } from '../../../tests/fakes/conversation-data';
import { testQueryClient } from '../../../tests/render';

class Source implements EventSource {
  private fns: ((e: BusEvent) => void)[] = [];
  on(fn: (e: BusEvent) => void): () => void {
    this.fns.push(fn);
    return () => {
      this.fns = this.fns.filter((f) => f !== fn);
    };
  }
  emit(event: BusEvent): void {
    for (const fn of [...this.fns]) fn(event);
  }
}

const list = (lastReadAt?: string, unreadCount = 2): ConversationList => ({
  conversations: [conv('c1', { unreadCount, lastReadAt }), conv('c2', { unreadCount: 1 })],
});

describe('the read time of a conversation', () => {
  it.each([
    ['moves forward to the reported time', list('2026-01-01T00:00:00Z'), '2026-01-02T00:00:00Z', '2026-01-02T00:00:00Z'],
    ['is set when there was none', list(undefined), '2026-01-02T00:00:00Z', '2026-01-02T00:00:00Z'],
    ['never moves back', list('2026-01-03T00:00:00Z'), '2026-01-02T00:00:00Z', '2026-01-03T00:00:00Z'],
    ['stays without a valid report', list('2026-01-01T00:00:00Z'), 'soon', '2026-01-01T00:00:00Z'],
  ])('%s', (_name, before, reported, after) => {
    const next = clearUnreadCounts(before, 'c1', reported)!;
    expect(next.conversations[0]).toMatchObject({ unreadCount: 0, unreadMentions: 0, lastReadAt: after });
    expect(next.conversations[1]).toBe(before.conversations[1]);
  });

  it('changes nothing when the counts are 0 and the time is not newer', () => {
    const before = list('2026-01-03T00:00:00Z', 0);
    expect(clearUnreadCounts(before, 'c1', '2026-01-02T00:00:00Z')).toBe(before);
    expect(clearUnreadCounts(before, 'c1')).toBe(before);
  });

  it('the signed-in member\'s read event carries its time into the cached list', () => {
    const qc = testQueryClient();
    const bus = new Source();
    qc.setQueryData(meQueryOptions().queryKey, { memberId: 'me1' } as MeAnswer);
    qc.setQueryData(conversationsKey, list('2026-01-01T00:00:00Z'));
    const release = retainConversationListListener(qc, bus);
    bus.emit({ type: 'conversation.read', conversationId: 'c1', memberId: 'other', lastReadAt: '2026-01-05T00:00:00Z', unread: false });
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]!.lastReadAt).toBe('2026-01-01T00:00:00Z');
    bus.emit({ type: 'conversation.read', conversationId: 'c1', memberId: 'me1', lastReadAt: '2026-01-05T00:00:00Z', unread: false });
    expect(qc.getQueryData<ConversationList>(conversationsKey)!.conversations[0]).toMatchObject({ unreadCount: 0, lastReadAt: '2026-01-05T00:00:00Z' });
    release();
  });
});
