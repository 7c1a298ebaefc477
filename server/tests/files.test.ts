import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import type { Attachment, FileList, MessagePage } from '@tidewren/protocol/src/api.js';
import { gradientPng } from '../src/fixtures/previews.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';

function multipart(name: string, type: string, data: Buffer, field = 'file') {
  const boundary = '----tidewren' + Math.random().toString(16).slice(2);
  const head = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`);
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
  return { payload: Buffer.concat([head, data, tail]), headers: { 'content-type': `multipart/form-data; boundary=${boundary}` } };
}

async function upload(app: FastifyInstance, who: Person, name: string, type: string, data: Buffer, field = 'file') {
  const m = multipart(name, type, data, field);
  return app.inject({ method: 'POST', url: '/api/uploads', payload: m.payload, headers: { ...m.headers, authorization: `Bearer ${who.token}` } });
}

describe('uploads and files', () => {
  it('stores an upload under its own key and rebuilds the attachment from the record', async () => {
    const app = await testApp();
    const w = await world(app);
    const png = gradientPng(12, 7, [0, 0, 0], [255, 255, 255]);
    const res = await upload(app, w.ada, '../../etc/passwd.png', 'image/png', png);
    expect(res.statusCode).toBe(200);
    const att = res.json() as Attachment;
    expect(att).toEqual({ key: att.key, name: 'passwd.png', contentType: 'image/png', size: png.length, url: `/api/files/${att.key}`, width: 12, height: 7 });
    expect(att.key).toMatch(/^[A-Za-z0-9_-]{24}$/);
    const id = await channel(app, w.ada, 'files', [w.bruno]);
    // Whatever the client claims, the stored record wins.
    const msg = await post(app, w.ada, id, 'see attached', { attachments: [{ ...att, name: 'evil.html', contentType: 'text/html', size: 1, url: 'https://evil.example/x' }] });
    expect(msg.attachmentsJson).toEqual([att]);
    // Someone else may not attach Ada's upload.
    const other = await call(app, w.bruno, 'POST', `/api/conversations/${id}/messages`, { bodyMd: 'mine now', attachments: [{ key: att.key }] });
    expect(other.json()).toEqual({ error: 'invalid_attachment' });
  });

  it('serves a file by session or by file token, to members who can see it', async () => {
    const app = await testApp();
    const w = await world(app);
    const att = (await upload(app, w.ada, 'notes.txt', 'text/plain', Buffer.from('hello file'))).json() as Attachment;
    const id = await channel(app, w.ada, 'f', [w.bruno]);
    await post(app, w.ada, id, 'file', { attachments: [att] });
    const bySession = await call(app, w.bruno, 'GET', att.url);
    expect(bySession.statusCode).toBe(200);
    expect(bySession.body).toBe('hello file');
    expect(bySession.headers['x-content-type-options']).toBe('nosniff');
    expect(String(bySession.headers['content-security-policy'])).toMatch(/^sandbox/);
    expect(String(bySession.headers['content-disposition'])).toMatch(/^inline;/);
    const ft = (await call(app, w.bruno, 'POST', '/api/auth/file-token')).json() as { token: string; expiresInSec: number };
    expect(ft.expiresInSec).toBe(300);
    const byToken = await app.inject({ method: 'GET', url: `${att.url}?ft=${encodeURIComponent(ft.token)}` });
    expect(byToken.statusCode).toBe(200);
    for (const [who, status] of [
      [w.chiara, 404],
      [w.zed, 404],
      [null, 401],
    ] as const) {
      expect((await call(app, who, 'GET', att.url)).statusCode).toBe(status);
    }
    expect((await app.inject({ method: 'GET', url: `${att.url}?ft=wrong` })).statusCode).toBe(401);
  });

  it('lets a file token expire', async () => {
    let now = 1_700_000_000_000;
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    const att = (await upload(app, w.ada, 'a.txt', 'text/plain', Buffer.from('x'))).json() as Attachment;
    const ft = (await call(app, w.ada, 'POST', '/api/auth/file-token')).json() as { token: string };
    expect((await app.inject({ method: 'GET', url: `${att.url}?ft=${ft.token}` })).statusCode).toBe(200);
    now += 301_000;
    expect((await app.inject({ method: 'GET', url: `${att.url}?ft=${ft.token}` })).statusCode).toBe(401);
  });

  it.each(['text/html', 'image/svg+xml', 'application/xml', 'application/xhtml+xml'])('serves %s as an attachment', async (type) => {
    const app = await testApp();
    const w = await world(app);
    const att = (await upload(app, w.ada, 'page', type, Buffer.from('<svg onload="alert(1)"/>'))).json() as Attachment;
    const res = await call(app, w.ada, 'GET', att.url);
    expect(String(res.headers['content-disposition'])).toMatch(/^attachment;/);
    expect(res.headers['x-content-type-options']).toBe('nosniff');
    expect(String(res.headers['content-security-policy'])).toContain('sandbox');
  });

  it('enforces the size limit and the workspace quota', async () => {
    const app = await testApp({ uploadMaxBytes: 1000, workspaceQuotaBytes: 1500 });
    const w = await world(app);
    expect((await upload(app, w.ada, 'big.bin', 'application/octet-stream', Buffer.alloc(1001))).json()).toEqual({ error: 'file_too_large' });
    expect((await upload(app, w.ada, 'one.bin', 'application/octet-stream', Buffer.alloc(900))).statusCode).toBe(200);
    const over = await upload(app, w.bruno, 'two.bin', 'application/octet-stream', Buffer.alloc(900));
    expect(over.statusCode).toBe(413);
    expect(over.json()).toEqual({ error: 'storage_quota_exceeded' });
    expect((await upload(app, w.ada, 'x.bin', 'application/octet-stream', Buffer.alloc(10), 'other')).statusCode).toBe(400);
  });

  it('lists files and deletes one only for its author or an admin', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.bruno, 'shared', [w.ada, w.chiara]);
    const att = (await upload(app, w.bruno, 'plan.md', 'text/markdown', Buffer.from('# plan'))).json() as Attachment;
    const msg = await post(app, w.bruno, id, 'plan', { attachments: [att] });
    const list = (await call(app, w.chiara, 'GET', '/api/files')).json() as FileList;
    expect(list.files).toHaveLength(1);
    expect(list.files[0]).toMatchObject({ key: att.key, exists: true, source: 'message', messageId: msg.id, conversationId: id, conversationKind: 'channel', conversationName: 'shared', author: { name: 'Bruno Silva', handle: 'bruno', kind: 'user' } });
    const body = { key: att.key, source: 'message', id: msg.id };
    expect((await call(app, w.chiara, 'POST', '/api/files/delete', body)).statusCode).toBe(403);
    expect((await call(app, w.ada, 'POST', '/api/files/delete', { ...body, key: 'AAAAAAAAAAAAAAAAAAAAAAAA' })).statusCode).toBe(404);
    expect((await call(app, w.ada, 'POST', '/api/files/delete', body)).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'GET', att.url)).statusCode).toBe(404);
    const page = (await call(app, w.ada, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages[0]!.attachmentsJson).toEqual([]);
  });
});
