// @vitest-environment node
// The conversation caches of one member against the substitute server on
// loopback: another member's messages, replies, reactions and edits reach
// them over a real realtime connection, and a retried send yields one message.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import type { ConversationList, MeAnswer, Message, MessagePage } from '../../../../protocol/src/api';
import { buildApp } from '../../../../server/src/app';
import { addMember, createUser, createWorkspace } from '../../../../server/src/services/accounts';
import { openSession } from '../../../../server/src/services/principal';
import { api } from '../../shared/api/api-client';
import { setServerOrigin } from '../../shared/api/server-origin';
import { setTokenStore } from '../../shared/api/token-store';
import { RealtimeBus, ticketUrl } from '../../shared/realtime/bus';
import type { SocketLike } from '../../shared/realtime/socket';
import { retainConversationListListener, retainMessageListListener } from './live-listeners';
import { markConversationRead } from './mark-read';
import { fetchConversations, fetchMessagePage } from './api/message-api';
import { flattenPages, type MessagePages } from './message-pages';
import { messagesQueryOptions } from './api/messages-query';
import { conversationsKey, messagesKey } from './api/query-keys';
import { meQueryOptions } from '../../shared/session/session-queries';
import { refreshMessages } from './refresh-messages';
import { sendMessage } from './send-message';
import { testQueryClient } from '../../../tests/render';

let dir = '';
let app: FastifyInstance;
let origin = '';
let tokenA = '';
let tokenB = '';
let channelId = '';
let bus: RealtimeBus;
const qc = testQueryClient({ gcTime: Infinity });

/** A request as the other member, straight to the server. */
async function asA<T>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${origin}/api${path}`, {
    method,
    headers: { authorization: 'Bearer ' + tokenA, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(res.status, `${method} ${path}`).toBeLessThan(300);
  return (res.status === 204 ? undefined : await res.json()) as T;
}

const mainList = () => flattenPages(qc.getQueryData<MessagePages>(messagesKey(channelId)));
const channel = () => qc.getQueryData<ConversationList>(conversationsKey)!.conversations.find((c) => c.id === channelId)!;
const until = (check: () => void) => vi.waitFor(check, { timeout: 15_000, interval: 20 });

let marks = 0;
/**
 * A message from the other member through the same live connection, waited for in the list: whatever an
 * event sent before it would have done to the caches has been done once it shows. It counts as one unread.
 */
async function mark(): Promise<void> {
  marks += 1;
  const sent = await asA<{ message: Message }>('POST', `/conversations/${channelId}/messages`, { bodyMd: `mark ${marks}`, clientMessageId: `m_mark${marks}` });
  await until(() => expect(mainList().map((m) => m.id)).toContain(sent.message.id));
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tidewren-cache-'));
  app = await buildApp({ dbPath: join(dir, 'chat.db'), testMode: true, agentDelayMs: -1, pingIntervalMs: 0, logger: false });
  const address = await app.listen({ host: '127.0.0.1', port: 0 });
  origin = `http://127.0.0.1:${new URL(address).port}`;
  const ada = await createUser(app, { email: 'ada@example.test', name: 'Ada', handle: 'ada', password: null, verified: true });
  const bea = await createUser(app, { email: 'bea@example.test', name: 'Bea', handle: 'bea', password: null, verified: true });
  const workspaceId = createWorkspace(app, ada, 'Harbor');
  const beaMember = addMember(app, workspaceId, bea, 'member');
  app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(workspaceId, bea.id);
  tokenA = openSession(app.db, ada.id, 'token', Date.now());
  tokenB = openSession(app.db, bea.id, 'token', Date.now());
  channelId = (await asA<{ id: string }>('POST', '/conversations', { kind: 'channel', name: 'docks' })).id;
  await asA('POST', `/conversations/${channelId}/members`, { memberIds: [beaMember] });

  // The page of the second member: a token session, as inside the shell.
  vi.stubGlobal('__LARKSPIN__', {});
  expect(setServerOrigin(origin)).toBe(true);
  let stored: string | null = tokenB;
  setTokenStore({ get: () => stored, set: (t) => (stored = t), clear: () => (stored = null) });
  qc.setQueryData(meQueryOptions().queryKey, await api.get<MeAnswer>('/me'));
  expect(qc.getQueryData<MeAnswer>(meQueryOptions().queryKey)!.memberId).toBe(beaMember);

  bus = new RealtimeBus({
    url: ticketUrl,
    transport: 'ws',
    createSocket: (url) => {
      const ws = new WebSocket(url);
      ws.binaryType = 'arraybuffer';
      return ws as unknown as SocketLike;
    },
    random: () => 0.5,
    now: Date.now,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    onOnline: () => () => undefined,
  });
  retainConversationListListener(qc, bus);
  retainMessageListListener(qc, bus, channelId, null);
  await qc.fetchQuery({ queryKey: conversationsKey, queryFn: () => fetchConversations() });
  await qc.fetchInfiniteQuery(messagesQueryOptions(channelId));
  const hello = new Promise<void>((resolve) => {
    const off = bus.on((e) => {
      if (e.type === 'hello') {
        off();
        resolve();
      }
    });
  });
  bus.connect();
  bus.send({ type: 'subscribe', conversationId: channelId });
  await hello;
}, 30_000);

afterAll(async () => {
  bus?.disconnect();
  vi.unstubAllGlobals();
  await app?.close();
  rmSync(dir, { recursive: true, force: true });
});

describe('live conversation caches', () => {
  let root: Message;

  it('a message from the other member appears and counts as unread, as a mention', async () => {
    const before = channel().unreadCount;
    root = (await asA<{ message: Message }>('POST', `/conversations/${channelId}/messages`, { bodyMd: 'hello @bea', clientMessageId: 'm_' + 'a'.repeat(30) })).message;
    await until(() => expect(mainList().map((m) => m.id)).toContain(root.id));
    expect(channel().unreadCount).toBe(before + 1);
    expect(channel().unreadMentions).toBe(1);
  });

  it('a thread reply raises the root\'s count once and stays out of the main list', async () => {
    const reply = (await asA<{ message: Message }>('POST', `/conversations/${channelId}/messages`, { bodyMd: 'in thread', parentId: root.id })).message;
    await until(() => expect(mainList().find((m) => m.id === root.id)!.replyCount).toBe(1));
    expect(mainList().map((m) => m.id)).not.toContain(reply.id);
    const unread = channel().unreadCount;
    await mark();
    expect(channel().unreadCount).toBe(unread + 1);
  });

  it('reactions and edits reach the cached message', async () => {
    await asA('POST', `/messages/${root.id}/reactions`, { emoji: '👍' });
    await until(() => expect(mainList().find((m) => m.id === root.id)!.reactions).toEqual([{ emoji: '👍', memberId: root.memberId }]));
    await asA('PATCH', `/messages/${root.id}`, { bodyMd: 'hello again @bea' });
    await until(() => expect(mainList().find((m) => m.id === root.id)!.bodyMd).toBe('hello again @bea'));
    expect(mainList().find((m) => m.id === root.id)!.editedAt).toBeTruthy();
  });

  it('the other member reading the channel leaves this member\'s counters alone', async () => {
    const unread = channel().unreadCount;
    await asA('POST', `/conversations/${channelId}/read`);
    await mark();
    expect(channel().unreadCount).toBe(unread + 1);
  });

  it('a failed send keeps nothing, and the retry with the same id yields exactly one message', async () => {
    const input = { bodyMd: 'ship it', attachments: [], clientMessageId: 'm_' + 'b'.repeat(30) };
    const down = { post: () => Promise.reject(new Error('http_503')), now: Date.now, random: Math.random };
    await expect(sendMessage(qc, channelId, null, input, down)).rejects.toThrow('http_503');
    expect(mainList().filter((m) => m.bodyMd === 'ship it')).toEqual([]);
    const first = await sendMessage(qc, channelId, null, input);
    const again = await sendMessage(qc, channelId, null, input);
    expect(again.id).toBe(first.id);
    await mark();
    expect(mainList().filter((m) => m.bodyMd === 'ship it').map((m) => m.id)).toEqual([first.id]);
    const server: MessagePage = await fetchMessagePage(channelId, null, null);
    expect(server.messages.filter((m) => m.bodyMd === 'ship it')).toHaveLength(1);
    expect(channel().unreadCount).toBeGreaterThan(0);
  });

  it('a refresh against the server keeps the list as the server has it, in one page', async () => {
    await refreshMessages(qc, channelId, null);
    const server = await fetchMessagePage(channelId, null, null);
    expect(mainList().map((m) => m.id)).toEqual(server.messages.map((m) => m.id));
    expect(qc.getQueryData<MessagePages>(messagesKey(channelId))!.pages).toHaveLength(1);
  });

  it('reading the channel clears both counters', async () => {
    await markConversationRead(qc, channelId);
    expect(channel()).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
    await qc.fetchQuery({ queryKey: conversationsKey, queryFn: () => fetchConversations(), staleTime: 0 });
    expect(channel()).toMatchObject({ unreadCount: 0, unreadMentions: 0 });
  });
});
