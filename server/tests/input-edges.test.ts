import { describe, expect, it } from 'vitest';
import { call, channel, post, testApp, world } from './helper.js';
import { multipart, newTask } from './tasks-helper.js';

const HALF_EMOJI = '\ud83d';

describe('texts that are not well-formed Unicode', () => {
  it('are refused with one answer on every route, wherever in the input they are', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'texts', [w.bruno]);
    const mine = await post(app, w.ada, id, 'hello');
    const cases: [string, string, unknown, string][] = [
      ['POST', `/api/conversations/${id}/messages`, { bodyMd: `smile ${HALF_EMOJI}`, parentId: null, attachments: [] }, 'bodyMd'],
      ['PATCH', `/api/messages/${mine.id}`, { bodyMd: `${HALF_EMOJI}` }, 'bodyMd'],
      ['POST', '/api/conversations', { kind: 'channel', name: `room${HALF_EMOJI}` }, 'name'],
      ['PATCH', '/api/users/me', { name: `Ada ${'\ude00'}` }, 'name'],
      ['POST', `/api/conversations/${id}/messages`, { bodyMd: 'fine', parentId: null, attachments: [{ name: HALF_EMOJI }] }, 'attachments'],
      ['POST', '/api/conversations', { kind: 'channel', name: 'ok', [`x${HALF_EMOJI}`]: 1 }, `x${HALF_EMOJI}`],
    ];
    const answers: string[] = [];
    for (const [method, url, body, field] of cases) {
      const res = await call(app, w.ada, method as 'POST', url, body);
      const seen = `${res.statusCode} ${res.body}`;
      const want = `400 ${JSON.stringify({ error: 'validation', detail: field })}`;
      if (seen !== want) answers.push(`${method} ${url}: ${seen}`);
    }
    expect(answers).toEqual([]);
    // Nothing of it was stored.
    const names = (app.db.prepare('SELECT name FROM users').pluck().all() as string[]).concat(app.db.prepare('SELECT body_md FROM messages').pluck().all() as string[]);
    expect(names.filter((n) => /\p{Cs}/u.test(n))).toEqual([]);
  });

  it('refuses one written as a JSON escape in the body text, and takes a whole emoji', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'texts');
    const send = (raw: string) =>
      call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, `{"bodyMd":"${raw}","parentId":null,"attachments":[]}`, { 'content-type': 'application/json' });
    expect((await send('smile \\ud83d')).json()).toEqual({ error: 'validation', detail: 'bodyMd' });
    const whole = await send('smile \\ud83d\\ude00');
    expect(whole.statusCode).toBe(201);
    expect((whole.json() as { message: { bodyMd: string } }).message.bodyMd).toBe('smile 😀');
  });
});

describe('broken multipart bodies on the upload routes', () => {
  const BROKEN: [string, (m: ReturnType<typeof multipart>) => { payload: Buffer; headers: Record<string, string> }][] = [
    ['no boundary', (m) => ({ payload: m.payload, headers: { 'content-type': 'multipart/form-data' } })],
    ['a body cut off mid-upload', (m) => ({ payload: m.payload.subarray(0, m.payload.length - 40), headers: m.headers })],
    ['a body that never starts its first part', (m) => ({ payload: Buffer.from('nothing like a form'), headers: m.headers })],
  ];

  it.each(BROKEN)('answers 400 invalid_multipart for %s on every upload route', async (_label, breakIt) => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const answers: string[] = [];
    for (const url of ['/api/uploads', '/api/users/me/avatar', `/api/tasks/${t.id}/artifacts`]) {
      const sent = breakIt(multipart('notes.txt', 'text/plain', Buffer.alloc(4096, 'a')));
      const res = await app.inject({ method: 'POST', url, payload: sent.payload, headers: { ...sent.headers, authorization: `Bearer ${w.ada.token}` } });
      answers.push(`${url}: ${res.statusCode} ${res.body}`);
    }
    expect(answers).toEqual([
      `/api/uploads: 400 {"error":"invalid_multipart"}`,
      `/api/users/me/avatar: 400 {"error":"invalid_multipart"}`,
      `/api/tasks/${t.id}/artifacts: 400 {"error":"invalid_multipart"}`,
    ]);
  });
});

describe('the local pages and the reports read their input by a schema', () => {
  it.each([
    ['the device approval form', '/activate', { code: 5, action: 'approve' }, 'code'],
    ['the provider form', '/auth/provider/google', { email: ['a@example.test'], action: 'continue' }, 'email'],
    ['the checkout form', '/pay/checkout/cs_1', { action: ['pay'] }, 'action'],
    ['the portal form', '/pay/portal/ps_1', { action: { cancel: true } }, 'action'],
  ])('answers 400 for %s with a field of the wrong kind', async (_n, url, body, field) => {
    const app = await testApp();
    const res = await app.inject({ method: 'POST', url, payload: body });
    expect([res.statusCode, res.json()]).toEqual([400, { error: 'validation', detail: field }]);
  });

  it('keeps only the reports that are of their schema, and answers each with 204', async () => {
    const app = await testApp();
    const send = (kind: string, body: unknown) =>
      app.inject({ method: 'POST', url: `/api/telemetry/${kind}`, headers: { 'content-type': 'text/plain;charset=UTF-8' }, payload: JSON.stringify(body) });
    const good = { errorType: 'error', name: 'TypeError', message: 'x', stack: '', url: '/c/1', appVersion: '0.1.33', os: 'linux', shell: false };
    const answers = [
      await send('crash', good),
      await send('crash', { ...good, name: 5 }),
      await send('crash', { ...good, stack: 'x'.repeat(16_001) }),
      await send('feature', { consent: true, feature: 'web.search', metadata: 'not an object' }),
      await send('feature', { consent: true, feature: 'web.search', metadata: { from: 'bar' } }),
    ].map((r) => r.statusCode);
    expect(answers).toEqual([204, 204, 204, 204, 204]);
    const seen = (await app.inject({ method: 'GET', url: '/api/test/telemetry' })).json() as { reports: { kind: string; body: unknown }[] };
    expect(seen.reports).toEqual([
      { kind: 'crash', body: good },
      { kind: 'feature', body: { consent: true, feature: 'web.search', metadata: { from: 'bar' } } },
    ]);
  });
});
