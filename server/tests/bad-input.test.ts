import { describe, expect, it } from 'vitest';
import { call, channel, post, testApp, world } from './helper.js';

// Bodies of the wrong kind for every field a route reads.
const HOSTILE: [string, unknown][] = [
  ['a JSON text', '"hello"'],
  ['a JSON list', '[1,2]'],
  ['a number', '42'],
  ['fields of the wrong kinds', { bodyMd: 5, emoji: [], name: { a: 1 }, topic: 7, memberIds: 'x', muted: 'yes', memberId: [], conversationId: 3, reason: 9, note: {}, action: [], key: 1, source: 2, id: 3, target: false, language: 1, parentId: 5, clientMessageId: {}, attachments: 'x' }],
];

describe('malformed input', () => {
  it('answers 400 with an error code on every write route the page uses, never 500', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'inputs', [w.bruno]);
    const mine = await post(app, w.ada, id, 'hello');
    const theirs = await post(app, w.bruno, id, 'hi');
    const routes: [string, string][] = [
      ['POST', '/api/conversations'],
      ['PATCH', `/api/conversations/${id}`],
      ['POST', `/api/conversations/${id}/mute`],
      ['POST', `/api/conversations/${id}/members`],
      ['POST', `/api/conversations/${id}/messages`],
      ['PATCH', `/api/messages/${mine.id}`],
      ['POST', `/api/messages/${theirs.id}/reactions`],
      ['POST', `/api/messages/${theirs.id}/report`],
      ['POST', `/api/messages/${theirs.id}/translate`],
      ['POST', `/api/members/${w.bruno.memberId}/report`],
      ['POST', '/api/blocks'],
      ['POST', '/api/files/delete'],
      ['POST', '/api/notifications/read-by-conversation'],
      ['POST', '/api/me/language'],
      ['POST', '/api/auth/login'],
    ];
    const answers: string[] = [];
    for (const [method, url] of routes) {
      for (const [label, body] of HOSTILE) {
        const headers: Record<string, string> = typeof body === 'string' ? { 'content-type': 'application/json' } : {};
        const res = await call(app, w.ada, method as 'POST', url, body, headers);
        const error = (res.json() as { error?: unknown }).error;
        // The files route answers 404 for a source it does not hold, a clear answer too.
        const clear = (res.statusCode === 400 || (url === '/api/files/delete' && res.statusCode === 404)) && typeof error === 'string' && error !== '';
        if (!clear) answers.push(`${method} ${url} with ${label}: ${res.statusCode} ${res.body}`);
      }
    }
    expect(answers).toEqual([]);
  });

  it.each([
    ['a limit that is not a number', `messages?limit=many`],
    ['a seq cursor that is not a number', `messages?beforeSeq=x`],
    ['a time cursor that is not a time', `messages?before=yesterday`],
    ['a thread id with path characters', `messages?parent_id=..%2F..`],
    ['no message id', `messages/around`],
  ])('answers 400 for a history request with %s', async (_label, tail) => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'history');
    const res = await call(app, w.ada, 'GET', `/api/conversations/${id}/${tail}`);
    expect(res.statusCode).toBe(400);
    expect(res.json()).toMatchObject({ error: 'validation' });
  });
});
