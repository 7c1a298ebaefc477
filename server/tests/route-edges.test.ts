import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import type { Attachment, ConversationList, FileList } from '@tidewren/protocol/src/api.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';

async function upload(app: FastifyInstance, who: Person, name: string, text: string): Promise<Attachment> {
  const boundary = 'edgeboundary';
  const payload = `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: text/plain\r\n\r\n${text}\r\n--${boundary}--\r\n`;
  const res = await app.inject({
    method: 'POST',
    url: '/api/uploads',
    payload,
    headers: { 'content-type': `multipart/form-data; boundary=${boundary}`, authorization: `Bearer ${who.token}` },
  });
  expect(res.statusCode).toBe(200);
  return res.json() as Attachment;
}

describe('channel names', () => {
  it('refuses a rename to the name of another channel of the workspace, as creation does', async () => {
    const app = await testApp();
    const w = await world(app);
    await channel(app, w.ada, 'alpha');
    const beta = await channel(app, w.ada, 'beta');
    const clash = await call(app, w.ada, 'PATCH', `/api/conversations/${beta}`, { name: 'ALPHA', topic: '' });
    expect(clash.statusCode).toBe(409);
    expect(clash.json()).toEqual({ error: 'name_in_use' });
    // Keeping its own name (a topic change) and a free name both work.
    expect((await call(app, w.ada, 'PATCH', `/api/conversations/${beta}`, { name: 'beta', topic: 'news' })).statusCode).toBe(204);
    expect((await call(app, w.ada, 'PATCH', `/api/conversations/${beta}`, { name: 'gamma', topic: 'news' })).statusCode).toBe(204);
    const names = ((await call(app, w.ada, 'GET', '/api/conversations')).json() as ConversationList).conversations.map((c) => [c.name, c.topic]);
    expect(names).toEqual([
      ['alpha', undefined],
      ['gamma', 'news'],
    ]);
  });

  it('lets channels of different workspaces share a name', async () => {
    const app = await testApp();
    const w = await world(app);
    await channel(app, w.zed, 'alpha');
    const mine = await channel(app, w.ada, 'beta');
    expect((await call(app, w.ada, 'PATCH', `/api/conversations/${mine}`, { name: 'alpha' })).statusCode).toBe(204);
  });
});

describe('direct conversations', () => {
  it.each([
    ['no other member', []],
    ['a member list that is not a list', 'someone'],
  ])('answers 400 for %s instead of opening a conversation', async (_label, memberIds) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.ada, 'POST', '/api/conversations', { kind: 'dm', memberIds });
    expect(res.statusCode).toBe(400);
    expect(res.json()).toMatchObject({ error: 'validation' });
    expect(((await call(app, w.ada, 'GET', '/api/conversations')).json() as ConversationList).conversations).toEqual([]);
  });

  it('keeps the membership of a direct conversation fixed, so it can always be opened again', async () => {
    const app = await testApp();
    const w = await world(app);
    const dm = ((await call(app, w.bruno, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.ada.memberId] })).json() as { id: string }).id;
    // Neither leaving it nor (as a workspace admin) removing the other person.
    for (const [who, target] of [
      [w.bruno, w.bruno],
      [w.ada, w.bruno],
    ] as const) {
      const res = await call(app, who, 'DELETE', `/api/conversations/${dm}/members/${target.memberId}`);
      expect(res.statusCode).toBe(400);
      expect(res.json()).toMatchObject({ error: 'validation' });
    }
    const again = await call(app, w.bruno, 'POST', '/api/conversations', { kind: 'dm', memberIds: [w.ada.memberId] });
    expect(again.json()).toEqual({ id: dm });
    expect((await call(app, w.bruno, 'GET', `/api/conversations/${dm}/messages`)).statusCode).toBe(200);
  });
});

describe('files page', () => {
  it('no longer lists a file once it was deleted', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.bruno, 'shared', [w.ada]);
    const keep = await upload(app, w.bruno, 'keep.txt', 'kept');
    const drop = await upload(app, w.bruno, 'drop.txt', 'dropped');
    const msg = await post(app, w.bruno, id, 'two files', { attachments: [keep, drop] });
    expect(((await call(app, w.ada, 'GET', '/api/files')).json() as FileList).files.map((f) => f.name).sort()).toEqual(['drop.txt', 'keep.txt']);
    expect((await call(app, w.bruno, 'POST', '/api/files/delete', { key: drop.key, source: 'message', id: msg.id })).statusCode).toBe(204);
    for (const who of [w.ada, w.bruno]) {
      const files = ((await call(app, who, 'GET', '/api/files')).json() as FileList).files;
      expect(files.map((f) => [f.name, f.exists])).toEqual([['keep.txt', true]]);
    }
    // Deleting it a second time finds nothing.
    expect((await call(app, w.bruno, 'POST', '/api/files/delete', { key: drop.key, source: 'message', id: msg.id })).statusCode).toBe(404);
  });
});

describe('file tokens', () => {
  async function sharedFile(app: FastifyInstance, w: Awaited<ReturnType<typeof world>>) {
    const id = await channel(app, w.ada, 'files', [w.bruno]);
    const att = await upload(app, w.ada, 'note.txt', 'secret words');
    await post(app, w.ada, id, 'file', { attachments: [att] });
    const ft = ((await call(app, w.bruno, 'POST', '/api/auth/file-token')).json() as { token: string }).token;
    const read = () => app.inject({ method: 'GET', url: `${att.url}?ft=${encodeURIComponent(ft)}` });
    expect((await read()).statusCode).toBe(200);
    return read;
  }

  it('stop working when the session that asked for them signs out', async () => {
    const app = await testApp();
    const w = await world(app);
    const read = await sharedFile(app, w);
    expect((await call(app, w.bruno, 'POST', '/api/auth/logout')).statusCode).toBe(204);
    const res = await read();
    expect(res.statusCode).toBe(401);
    expect(res.json()).toEqual({ error: 'unauthenticated' });
  });

  it('stop working when the session ends another way (a password reset ends every session)', async () => {
    const app = await testApp();
    const w = await world(app);
    const read = await sharedFile(app, w);
    await call(app, null, 'POST', '/api/auth/request-reset', { email: 'bruno@example.test' });
    const mail = (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { link: string }[] };
    const token = new URL(mail.mail.at(-1)!.link).searchParams.get('token')!;
    expect((await call(app, null, 'POST', '/api/auth/reset-password', { token, password: 'another long one' })).statusCode).toBe(204);
    expect((await read()).statusCode).toBe(401);
  });
});

describe('archived conversations', () => {
  it('are read-only: no new message, edit, reaction or pin, while history and removal stay', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'old', [w.bruno]);
    const kept = await post(app, w.bruno, id, 'kept words');
    const gone = await post(app, w.bruno, id, 'to remove');
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/archive`)).statusCode).toBe(204);
    for (const [method, url, body] of [
      ['POST', `/api/conversations/${id}/messages`, { bodyMd: 'late' }],
      ['POST', `/api/conversations/${id}/messages`, { bodyMd: 'late reply', parentId: kept.id }],
      ['PATCH', `/api/messages/${kept.id}`, { bodyMd: 'rewritten' }],
      ['POST', `/api/messages/${kept.id}/reactions`, { emoji: '👍' }],
      ['POST', `/api/messages/${kept.id}/pin`, {}],
    ] as const) {
      const res = await call(app, w.bruno, method, url, body);
      expect([method, url, res.statusCode, res.json()]).toEqual([method, url, 403, { error: 'conversation_archived' }]);
    }
    expect((await call(app, w.bruno, 'DELETE', `/api/messages/${gone.id}`)).statusCode).toBe(204);
    const page = (await call(app, w.bruno, 'GET', `/api/conversations/${id}/messages`)).json() as { messages: { id: string; bodyMd: string; reactions: unknown[]; pinnedAt?: string }[] };
    expect(page.messages.map((m) => [m.id, m.bodyMd, m.reactions, m.pinnedAt])).toEqual([[kept.id, 'kept words', [], undefined]]);
    // Unarchived, it takes changes again.
    expect((await call(app, w.ada, 'POST', `/api/conversations/${id}/unarchive`)).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'POST', `/api/messages/${kept.id}/reactions`, { emoji: '👍' })).statusCode).toBe(204);
  });
});

describe('mentions', () => {
  it.each([
    ['@bruno at the start', [true]],
    ['thanks @bruno_', [true]],
    ['ask @bruno.', [true]],
    ['(@bruno) and “@bruno”', [true]],
    ['@BRUNO in capitals', [true]],
    ['@bruno님 안녕하세요', [true]],
    ['mail bruno@example.test', [false]],
    ['a path a/@bruno or a list x,@bruno', [false]],
    ['@nobody here', [false]],
  ])('%s', async (body, [expected]) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'talk', [w.bruno]);
    const m = await post(app, w.ada, id, body);
    expect(m.mentions).toEqual(expected ? [w.bruno.memberId] : []);
    const unread = ((await call(app, w.bruno, 'GET', '/api/conversations')).json() as ConversationList).conversations[0]!;
    expect(unread.unreadMentions).toBe(expected ? 1 : 0);
  });
});
