// Small generators of cached data for the conversation tests.
import type { Conversation, Message, MessagePage } from '../../../protocol/src/api';
import type { MessagePages } from '../../src/features/conversations/message-pages';

export function msg(id: string, seq?: number, extra: Partial<Message> = {}): Message {
  const m: Message = {
    id,
    conversationId: 'c1',
    memberId: 'm2',
    parentId: null,
    bodyMd: 'text ' + id,
    attachmentsJson: [],
    mentions: [],
    ts: new Date(Date.UTC(2026, 0, 1, 0, 0, seq ?? 0)).toISOString(),
    reactions: [],
    replyCount: 0,
    ...extra,
  };
  if (seq !== undefined) m.seq = seq;
  return m;
}

/** Messages with seqs `from`..`to`, ids "m<seq>". */
export function range(from: number, to: number): Message[] {
  const out: Message[] = [];
  for (let s = from; s <= to; s++) out.push(msg('m' + s, s));
  return out;
}

export function pages(...list: [Message[], boolean][]): MessagePages {
  return {
    pages: list.map(([messages, hasMore]): MessagePage => ({ messages, hasMore })),
    pageParams: list.map((_, i) => (i === list.length - 1 ? null : i + 1)),
  };
}

export function ids(data: MessagePages | undefined): string[] {
  return data ? data.pages.flatMap((p) => p.messages.map((m) => m.id)) : [];
}

export function conv(id: string, extra: Partial<Conversation> = {}): Conversation {
  return { id, kind: 'channel', name: id, memberIds: [], muted: false, archived: false, unreadCount: 0, unreadMentions: 0, ...extra };
}
