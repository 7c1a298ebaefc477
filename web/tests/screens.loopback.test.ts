// @vitest-environment node
// The second half of the conversation screens against the substitute server
// on loopback, in a token session as inside the shell: an uploaded file is
// listed, read back through its file-token address and deleted; search answers
// marked snippets; blocking and reporting round-trip; translation failures map
// to their reasons.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Attachment, BlockList, FileList, Message, ReportList } from '../../protocol/src/api';
import { buildApp } from '../../server/src/app';
import { addMember, createUser, createWorkspace } from '../../server/src/services/accounts';
import { openSession } from '../../server/src/services/principal';
import { api } from '../src/shared/api/api-client';
import { fileToken } from '../src/shared/api/file-token';
import { mediaUrl } from '../src/shared/api/media-url';
import { setServerOrigin } from '../src/shared/api/server-origin';
import { setTokenStore } from '../src/shared/api/token-store';
import { sendReport } from '../src/features/members/api/moderation-api';
import { createTranslator } from '../src/features/previews/translation';
import { searchMessages } from '../src/features/search/api/search-messages';
import { snippetHtml } from '../src/features/search/search-results';
import { fetchFileText } from '../src/features/files/api/file-content';
import { deleteFile } from '../src/features/files/api/files-api';

let dir = '';
let app: FastifyInstance;
let origin = '';
let tokenA = '';
let channelId = '';
let adaMember = '';
let beaMember = '';

async function asA<T>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${origin}/api${path}`, {
    method,
    headers: { authorization: 'Bearer ' + tokenA, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(res.status, `${method} ${path}`).toBeLessThan(300);
  return (res.status === 204 ? undefined : await res.json()) as T;
}

const post = (bodyMd: string, attachments: Attachment[] = []) =>
  api.post<{ message: Message }>(`/conversations/${channelId}/messages`, { bodyMd, attachments, clientMessageId: 'm_' + crypto.randomUUID().replace(/-/g, '').slice(0, 30) });

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tidewren-screens-'));
  app = await buildApp({ dbPath: join(dir, 'chat.db'), testMode: true, agentDelayMs: -1, pingIntervalMs: 0, logger: false });
  const address = await app.listen({ host: '127.0.0.1', port: 0 });
  origin = `http://127.0.0.1:${new URL(address).port}`;
  const ada = await createUser(app, { email: 'ada@example.test', name: 'Ada', handle: 'ada', password: null, verified: true });
  const bea = await createUser(app, { email: 'bea@example.test', name: 'Bea', handle: 'bea', password: null, verified: true });
  const workspaceId = createWorkspace(app, ada, 'Harbor');
  beaMember = addMember(app, workspaceId, bea, 'member');
  app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(workspaceId, bea.id);
  tokenA = openSession(app.db, ada.id, 'token', Date.now());
  const tokenB = openSession(app.db, bea.id, 'token', Date.now());
  channelId = (await asA<{ id: string }>('POST', '/conversations', { kind: 'channel', name: 'docks' })).id;
  await asA('POST', `/conversations/${channelId}/members`, { memberIds: [beaMember] });
  adaMember = (await asA<{ memberId: string }>('GET', '/me')).memberId;

  vi.stubGlobal('__LARKSPIN__', {});
  expect(setServerOrigin(origin)).toBe(true);
  let stored: string | null = tokenB;
  setTokenStore({ get: () => stored, set: (t) => (stored = t), clear: () => (stored = null) });
  fileToken.start();
  await vi.waitFor(() => expect(fileToken.current()).not.toBeNull(), { timeout: 5000 });
}, 30_000);

afterAll(async () => {
  fileToken.stop();
  vi.unstubAllGlobals();
  await app?.close();
  rmSync(dir, { recursive: true, force: true });
});

describe('files', () => {
  it('an uploaded file is listed, read through its file-token address, and deleted by its author', async () => {
    const upload = await api.upload<Attachment>('/uploads', new File(['# Notes\n\nhello <b>there</b>'], 'notes.md', { type: 'text/markdown' }));
    const sent = (await post('see the notes', [upload])).message;
    const address = mediaUrl(upload.url);
    expect(address.startsWith(origin + '/')).toBe(true);
    expect(address).toContain('ft=');
    expect(await fetchFileText(address)).toBe('# Notes\n\nhello <b>there</b>');

    const listed = (await api.get<FileList>('/files')).files.find((f) => f.key === upload.key)!;
    expect(listed).toMatchObject({ name: 'notes.md', exists: true, source: 'message', messageId: sent.id, conversationName: 'docks' });
    await deleteFile(listed);
    // The message keeps its record of the file, listed as missing.
    expect((await api.get<FileList>('/files')).files.find((f) => f.key === upload.key)?.exists ?? false).toBe(false);
    await expect(fetchFileText(address)).rejects.toThrow('http_404');
  });

  it('serves an uploaded page as a sandboxed download', async () => {
    const upload = await api.upload<Attachment>('/uploads', new File(['<script>parent.hacked = 1</script>'], 'page.html', { type: 'text/html' }));
    await post('a page', [upload]);
    const res = await fetch(mediaUrl(upload.url));
    expect(res.headers.get('content-disposition')).toMatch(/^attachment/);
    expect(res.headers.get('content-security-policy')).toMatch(/^sandbox/);
    expect(res.headers.get('x-content-type-options')).toBe('nosniff');
  });
});

describe('search', () => {
  it('answers snippets whose matched words are marked, and markup in them stays text', async () => {
    await post('The <i>lighthouse</i> keeper waves');
    const matches = await searchMessages('lighthouse');
    expect(matches).toHaveLength(1);
    expect(matches[0]!.conversation).toMatchObject({ id: channelId, kind: 'channel', name: 'docks' });
    const html = snippetHtml(matches[0]!.bodyMd);
    expect(html).toContain('<mark>lighthouse</mark>');
    expect(html).not.toContain('<i>');
    expect(await searchMessages('nothingmatchesthis')).toEqual([]);
  });
});

describe('moderation', () => {
  it('blocks and unblocks a member, reports a message and refuses a self-report', async () => {
    await api.post('/blocks', { memberId: adaMember });
    expect((await api.get<BlockList>('/blocks')).blocks.map((b) => b.memberId)).toEqual([adaMember]);
    await api.del(`/blocks/${adaMember}`);
    expect((await api.get<BlockList>('/blocks')).blocks).toEqual([]);

    const theirs = (await asA<{ message: Message }>('POST', `/conversations/${channelId}/messages`, { bodyMd: 'buy cheap boats' })).message;
    await sendReport({ kind: 'message', id: theirs.id, label: 'message' }, 'spam', '  twice today  ');
    const open = (await asA<ReportList>('GET', '/reports?status=open&limit=50')).reports;
    expect(open[0]).toMatchObject({ reason: 'spam', note: 'twice today', targetKind: 'message' });
    await expect(sendReport({ kind: 'member', id: beaMember, label: 'me' }, 'other', '')).rejects.toThrow('cannot_report_self');
  });

  it('a server without moderation answers 404 to the blocks list', async () => {
    await asA('POST', '/test/controls', { moderation: false });
    await expect(api.get('/blocks')).rejects.toMatchObject({ status: 404 });
    await asA('POST', '/test/controls', { moderation: true });
  });
});

describe('translation', () => {
  it.each([
    ['credit', 'credit'],
    ['busy', 'busy'],
    ['unavailable', 'unavailable'],
  ])('a server in %s mode gives the reason %s', async (mode, reason) => {
    const theirs = (await asA<{ message: Message }>('POST', `/conversations/${channelId}/messages`, { bodyMd: 'hola ' + mode })).message;
    await asA('POST', '/test/controls', { translation: mode });
    const translator = createTranslator();
    expect(await translator.translate(theirs, 'en')).toEqual({ ok: false, reason });
    await asA('POST', '/test/controls', { translation: 'ok' });
  });
});
