import { describe, expect, it } from 'vitest';
import type { AroundWindow, Conversation, ConversationDetail, Message, MessagePage } from '@tidewren/protocol/src/api.js';
import { call, channel, post, testApp, world } from './helper.js';

describe('conversations', () => {
  it('creates a channel and lists it with read state', async () => {
    const app = await testApp({ clock: () => 1_700_000_000_000 });
    const w = await world(app);
    const id = await channel(app, w.ada, 'general', [w.bruno]);
    await post(app, w.bruno, id, 'hello @ada');
    await post(app, w.bruno, id, 'second');
    const list = (await call(app, w.ada, 'GET', '/api/conversations')).json() as { conversations: Conversation[] };
    const expected: Conversation = {
      id,
      kind: 'channel',
      name: 'general',
      memberIds: [w.ada.memberId, w.bruno.memberId],
      muted: false,
      archived: false,
      unreadCount: 2,
      unreadMentions: 1,
      lastMessageAt: '2023-11-14T22:13:20.000Z',
    };
    expect(list.conversations).toEqual([expected]);
    // Own messages never count as unread.
    const brunos = (await call(app, w.bruno, 'GET', '/api/conversations')).json() as { conversations: Conversation[] };
    expect(brunos.conversations[0]).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/read`)).statusCode).toBe(204);
    const after = (await call(app, w.ada, 'GET', '/api/conversations')).json() as { conversations: Conversation[] };
    expect(after.conversations[0]).toMatchObject({ unreadCount: 0, unreadMentions: 0, lastReadAt: '2023-11-14T22:13:20.000Z' });
    const detail = (await call(app, w.ada, 'GET', `/api/conversations/${id}`)).json() as ConversationDetail;
    expect(detail.members).toEqual([
      { memberId: w.ada.memberId, role: 'admin' },
      { memberId: w.bruno.memberId, role: 'member' },
    ]);
  });

  it('finds or creates a direct conversation, also with oneself', async () => {
    const app = await testApp();
    const w = await world(app);
    const a = (await call(app, w.ada, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.bruno.memberId] })).json() as { id: string };
    const b = (await call(app, w.bruno, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.ada.memberId] })).json() as { id: string };
    expect(b.id).toBe(a.id);
    const self = (await call(app, w.ada, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.ada.memberId] })).json() as { id: string };
    expect(self.id).not.toBe(a.id);
    const list = (await call(app, w.ada, 'GET', '/api/conversations')).json() as { conversations: Conversation[] };
    expect(list.conversations.map((c) => [c.kind, c.memberIds.length]).sort()).toEqual([
      ['dm', 1],
      ['dm', 2],
    ]);
    expect(list.conversations.every((c) => !('name' in c))).toBe(true);
    const other = await call(app, w.ada, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.zed.memberId] });
    expect(other.statusCode).toBe(404);
  });

  it.each([
    ['GET', 'messages'],
    ['GET', 'pins'],
    ['POST', 'read'],
    ['POST', 'typing'],
    ['GET', ''],
  ])('refuses %s %s to outsiders: 403 in the workspace, 404 elsewhere', async (method, tail) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'private', [w.bruno]);
    const url = `/api/conversations/${id}${tail ? `/${tail}` : ''}`;
    const chiara = await call(app, w.chiara, method as 'GET', url);
    expect(chiara.statusCode).toBe(403);
    expect(chiara.json()).toEqual({ error: 'not_a_member' });
    const zed = await call(app, w.zed, method as 'GET', url);
    expect(zed.statusCode).toBe(404);
    expect(zed.json()).toEqual({ error: 'not_found' });
  });

  it('lets only admins rename, archive and remove others', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'ops', [w.bruno, w.chiara]);
    expect((await call(app, w.bruno, 'PATCH', `/api/conversations/${id}`, { name: 'x', topic: 'y' })).json()).toEqual({ error: 'admin_only' });
    expect((await call(app, w.ada, 'PATCH', `/api/conversations/${id}`, { name: 'ops-room', topic: 'Pager' })).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'DELETE', `/api/conversations/${id}/members/${w.chiara.memberId}`)).statusCode).toBe(403);
    expect((await call(app, w.bruno, 'DELETE', `/api/conversations/${id}/members/${w.bruno.memberId}`)).statusCode).toBe(204);
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/archive`)).statusCode).toBe(204);
    const detail = (await call(app, w.ada, 'GET', `/api/conversations/${id}`)).json() as ConversationDetail;
    expect(detail.conversation).toMatchObject({ name: 'ops-room', topic: 'Pager', archived: true });
    expect(detail.members.map((m) => m.memberId)).toEqual([w.ada.memberId, w.chiara.memberId]);
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, { bodyMd: 'x' })).json()).toEqual({ error: 'conversation_archived' });
  });
});

describe('messages', () => {
  it('pages by seq and by time, oldest first', async () => {
    let now = 1_700_000_000_000;
    const app = await testApp({ clock: () => (now += 1000) });
    const w = await world(app);
    const id = await channel(app, w.ada, 'log');
    const sent: Message[] = [];
    for (let i = 1; i <= 7; i++) sent.push(await post(app, w.ada, id, `m${i}`));
    const first = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?limit=3`)).json() as MessagePage;
    expect(first.messages.map((m) => m.bodyMd)).toEqual(['m5', 'm6', 'm7']);
    expect(first.hasMore).toBe(true);
    expect(first.messages.map((m) => m.seq)).toEqual([5, 6, 7]);
    const older = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?limit=3&beforeSeq=5`)).json() as MessagePage;
    expect(older.messages.map((m) => m.bodyMd)).toEqual(['m2', 'm3', 'm4']);
    const oldest = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?limit=3&before=${encodeURIComponent(sent[1]!.ts)}`)).json() as MessagePage;
    expect(oldest).toEqual({ messages: [sent[0]], hasMore: false });
    expect((await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?before=yesterday`)).statusCode).toBe(400);
  });

  it('keeps threads apart and counts replies on the root', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'threads', [w.bruno]);
    const root = await post(app, w.ada, id, 'root');
    const r1 = await post(app, w.bruno, id, 'reply 1', { parentId: root.id });
    // A reply to a reply joins the root's thread.
    const r2 = await post(app, w.ada, id, 'reply 2', { parentId: r1.id });
    expect(r2.parentId).toBe(root.id);
    const main = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?limit=50`)).json() as MessagePage;
    expect(main.messages.map((m) => [m.bodyMd, m.replyCount])).toEqual([['root', 2]]);
    const thread = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages?parent_id=${root.id}&limit=50`)).json() as MessagePage;
    expect(thread.messages.map((m) => m.bodyMd)).toEqual(['reply 1', 'reply 2']);
    const around = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages/around?messageId=${r2.id}&before=25&after=25`)).json() as AroundWindow;
    expect(around.targetId).toBe(r2.id);
    expect(around.parentId).toBe(root.id);
    expect(around.parentMessage?.id).toBe(root.id);
    expect(around.messages.map((m) => m.id)).toEqual([r1.id, r2.id]);
    expect(around.hasEarlier).toBe(false);
  });

  it('answers a window around a message with hasEarlier', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'window');
    const sent: Message[] = [];
    for (let i = 0; i < 10; i++) sent.push(await post(app, w.ada, id, `n${i}`));
    const res = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages/around?messageId=${sent[5]!.id}&before=2&after=3`)).json() as AroundWindow;
    expect(res).toEqual({ messages: sent.slice(3, 9), targetId: sent[5]!.id, hasEarlier: true, parentId: null, parentMessage: null });
  });

  it('de-duplicates a retried send by clientMessageId', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'dedupe');
    const body = { bodyMd: 'once', parentId: null, attachments: [], clientMessageId: 'cm_123' };
    const a = await call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, body);
    const b = await call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, body);
    expect(a.statusCode).toBe(201);
    expect(b.statusCode).toBe(200);
    expect((b.json() as { message: Message }).message).toEqual((a.json() as { message: Message }).message);
    const page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages).toHaveLength(1);
  });

  it('computes mentions, and lets only the author edit', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'edit', [w.bruno]);
    const m = await post(app, w.ada, id, 'hi @bruno and @nobody, mail ada@example.test');
    expect(m.mentions).toEqual([w.bruno.memberId]);
    expect((await call(app, w.bruno, 'PATCH', `/api/messages/${m.id}`, { bodyMd: 'hacked' })).json()).toEqual({ error: 'unauthorized' });
    expect((await call(app, w.ada, 'PATCH', `/api/messages/${m.id}`, { bodyMd: 'edited for @chiara' })).statusCode).toBe(204);
    const page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages[0]).toMatchObject({ bodyMd: 'edited for @chiara', mentions: [w.chiara.memberId] });
    expect(page.messages[0]!.editedAt).toBeTruthy();
  });

  it('deletes: the author and a moderator may, others may not', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.bruno, 'del', [w.ada, w.chiara]);
    const a = await post(app, w.bruno, id, 'first');
    const b = await post(app, w.bruno, id, 'second');
    expect((await call(app, w.chiara, 'DELETE', `/api/messages/${a.id}`)).statusCode).toBe(403);
    expect((await call(app, w.bruno, 'DELETE', `/api/messages/${a.id}`)).statusCode).toBe(204);
    expect((await call(app, w.ada, 'DELETE', `/api/messages/${b.id}`)).statusCode).toBe(204);
    expect((await call(app, w.ada, 'DELETE', `/api/messages/${b.id}`)).statusCode).toBe(404);
    const page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages).toEqual([]);
  });

  it('toggles reactions and pins', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'react', [w.bruno]);
    const m = await post(app, w.ada, id, 'react to me');
    for (const [who, emoji] of [[w.ada, '👍'], [w.bruno, '👍'], [w.ada, '🎉'], [w.ada, '👍']] as const) {
      expect((await call(app, who, 'POST', `/api/messages/${m.id}/reactions`, { emoji })).statusCode).toBe(204);
    }
    expect((await call(app, w.ada, 'POST', `/api/messages/${m.id}/reactions`, { emoji: 'a b' })).statusCode).toBe(400);
    expect((await call(app, w.bruno, 'POST', `/api/messages/${m.id}/pin`, {})).statusCode).toBe(204);
    let page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages[0]!.reactions).toEqual([
      { emoji: '👍', memberId: w.bruno.memberId },
      { emoji: '🎉', memberId: w.ada.memberId },
    ]);
    expect(page.messages[0]!.pinnedBy).toBe(w.bruno.memberId);
    const pins = (await call(app, w.ada, 'GET', `/api/conversations/${id}/pins`)).json() as { pins: Message[] };
    expect(pins.pins.map((p) => p.id)).toEqual([m.id]);
    expect((await call(app, w.ada, 'POST', `/api/messages/${m.id}/pin`, {})).statusCode).toBe(204);
    page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages[0]!.pinnedAt).toBeUndefined();
  });

  it('marks unread from a message', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'unread', [w.bruno]);
    await post(app, w.bruno, id, 'one');
    const two = await post(app, w.bruno, id, 'two');
    await post(app, w.bruno, id, 'three');
    await call(app, w.ada, 'POST', `/api/conversations/${id}/read`);
    const res = await call(app, w.ada, 'POST', `/api/messages/${two.id}/unread-from`, {});
    expect(res.json()).toEqual({ conversationId: id });
    const list = (await call(app, w.ada, 'GET', '/api/conversations')).json() as { conversations: Conversation[] };
    expect(list.conversations[0]!.unreadCount).toBe(2);
  });

  it.each([
    ['an empty body', { bodyMd: '   ' }, 400],
    ['a body that is not text', { bodyMd: 42 }, 400],
    ['an unknown parent', { bodyMd: 'x', parentId: 'm_nope' }, 404],
    ['a foreign attachment key', { bodyMd: 'x', attachments: [{ key: 'AAAAAAAAAAAAAAAAAAAAAAAA', name: 'evil.html' }] }, 400],
  ])('refuses a message with %s', async (_n, body, status) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'bad');
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, body)).statusCode).toBe(status);
  });
});
