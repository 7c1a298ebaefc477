import type { FastifyInstance } from 'fastify';
import { afterEach, describe, expect, it } from 'vitest';
import type { Conversation, ConversationList } from '@tidewren/protocol/src/api.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';
import { connect, type Client } from './realtime-client.js';

const clients: Client[] = [];
afterEach(async () => {
  for (const c of clients.splice(0)) if (c.closeCode === null) await c.close();
});

async function openChannel(app: FastifyInstance, who: Person): Promise<Client> {
  const base = (await app.listen({ host: '127.0.0.1', port: 0 })).replace(/^http/, 'ws');
  const ticket = ((await call(app, who, 'POST', '/api/auth/ws-ticket')).json() as { ticket: string }).ticket;
  const c = await connect(`${base}/events?ticket=${encodeURIComponent(ticket)}&format=json`);
  clients.push(c);
  await c.waitFor('hello');
  return c;
}

/** Whether a message counts as read for the page: its time is not later than the conversation's read time. */
const readBy = (conversation: Conversation, ts: string) => conversation.lastReadAt !== undefined && Date.parse(ts) <= Date.parse(conversation.lastReadAt);

describe('read state', () => {
  it('marking unread from a message puts the read time just before it, so that message and the later ones are new again', async () => {
    let now = Date.parse('2026-03-01T09:00:00.000Z');
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    const id = await channel(app, w.ada, 'unread', [w.bruno]);
    const sent = [];
    for (const text of ['one', 'two', 'three']) {
      sent.push(await post(app, w.bruno, id, text));
      now += 60_000;
    }
    await call(app, w.ada, 'POST', `/api/conversations/${id}/read`);
    now += 3_600_000;
    const ada = await openChannel(app, w.ada);
    expect((await call(app, w.ada, 'POST', `/api/messages/${sent[1]!.id}/unread-from`, {})).json()).toEqual({ conversationId: id });

    const conversation = ((await call(app, w.ada, 'GET', '/api/conversations')).json() as ConversationList).conversations[0]!;
    expect(conversation.unreadCount).toBe(2);
    expect(sent.map((m) => readBy(conversation, m.ts))).toEqual([true, false, false]);
    // The event tells the reader's other screens the same read time.
    const [event] = await ada.waitFor('conversation.read');
    expect(event).toMatchObject({ conversationId: id, memberId: w.ada.memberId, unread: true, lastReadAt: conversation.lastReadAt });
  });

  it('marking unread from the first message leaves nothing read', async () => {
    let now = Date.parse('2026-03-01T09:00:00.000Z');
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    const id = await channel(app, w.ada, 'first', [w.bruno]);
    const first = await post(app, w.bruno, id, 'first');
    now += 1_000;
    await post(app, w.bruno, id, 'second');
    now += 1_000;
    await call(app, w.ada, 'POST', `/api/conversations/${id}/read`);
    await call(app, w.ada, 'POST', `/api/messages/${first.id}/unread-from`, {});
    const conversation = ((await call(app, w.ada, 'GET', '/api/conversations')).json() as ConversationList).conversations[0]!;
    expect(conversation.unreadCount).toBe(2);
    expect(readBy(conversation, first.ts)).toBe(false);
  });
});
