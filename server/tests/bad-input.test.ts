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

describe('the 400 answers the page reads', () => {
  // Each request is wrong in one way only; the answer names the field, or is the route's own code.
  const CASES: [string, string, string, unknown, Record<string, string>][] = [
    ['a member list that is not a list', 'POST', '/api/conversations', { kind: 'dm', memberIds: 'x' }, { error: 'validation', detail: 'memberIds' }],
    ['no kind', 'POST', '/api/conversations', { memberIds: ['{bruno}'] }, { error: 'validation', detail: 'kind' }],
    ['a name of blanks', 'POST', '/api/conversations', { kind: 'channel', name: '   ' }, { error: 'validation', detail: 'name' }],
    ['a topic that is no text', 'POST', '/api/conversations', { kind: 'channel', name: 'fresh', topic: 7 }, { error: 'validation', detail: 'topic' }],
    ['a topic too long', 'PATCH', '/api/conversations/{conv}', { topic: 't'.repeat(251) }, { error: 'validation', detail: 'topic' }],
    ['a list for a body', 'PATCH', '/api/conversations/{conv}', [1, 2], { error: 'validation', detail: 'body' }],
    ['a mute flag that is no boolean', 'POST', '/api/conversations/{conv}/mute', { muted: 'yes' }, { error: 'validation', detail: 'muted' }],
    ['a message text that is a number', 'POST', '/api/conversations/{conv}/messages', { bodyMd: 5 }, { error: 'validation', detail: 'bodyMd' }],
    ['a message text too long', 'POST', '/api/conversations/{conv}/messages', { bodyMd: 'x'.repeat(40_001) }, { error: 'validation', detail: 'bodyMd' }],
    ['a parent id with path characters', 'POST', '/api/conversations/{conv}/messages', { bodyMd: 'x', parentId: '../' }, { error: 'validation', detail: 'parentId' }],
    ['a client id that is an object', 'POST', '/api/conversations/{conv}/messages', { bodyMd: 'x', clientMessageId: {} }, { error: 'validation', detail: 'clientMessageId' }],
    ['attachments that are no list', 'POST', '/api/conversations/{conv}/messages', { bodyMd: 'x', attachments: 'x' }, { error: 'validation', detail: 'attachments' }],
    ['an edit of blanks', 'PATCH', '/api/messages/{mine}', { bodyMd: '   ' }, { error: 'validation', detail: 'bodyMd' }],
    ['an emoji with a space', 'POST', '/api/messages/{theirs}/reactions', { emoji: 'a b' }, { error: 'validation', detail: 'emoji' }],
    ['an unknown report reason', 'POST', '/api/messages/{theirs}/report', { reason: 'nope' }, { error: 'invalid_report' }],
    ['a report note that is a number', 'POST', '/api/messages/{theirs}/report', { reason: 'spam', note: 5 }, { error: 'validation', detail: 'note' }],
    ['a report note too long', 'POST', '/api/members/{bruno}/report', { reason: 'spam', note: 'n'.repeat(501) }, { error: 'invalid_report' }],
    ['a target language with markup', 'POST', '/api/messages/{theirs}/translate', { target: '<b>' }, { error: 'validation', detail: 'target' }],
    ['a block of no one', 'POST', '/api/blocks', { memberId: '' }, { error: 'validation', detail: 'memberId' }],
    ['a file key that is a number', 'POST', '/api/files/delete', { key: 1, source: 'message', id: '{mine}' }, { error: 'validation', detail: 'key' }],
    ['a language with markup', 'POST', '/api/me/language', { language: '<s>' }, { error: 'validation', detail: 'language' }],
    ['a login without a password', 'POST', '/api/auth/login', { email: 'ada@example.test' }, { error: 'validation', detail: 'password' }],
    ['a sign-up with a bad handle', 'POST', '/api/auth/signup', { email: 'new@example.test', password: 'long enough', name: 'New', handle: '-x', workspaceName: 'W' }, { error: 'invalid_handle' }],
    ['a short new password', 'POST', '/api/auth/register', { email: 'new@example.test', password: 'short', name: 'New', handle: 'newbie' }, { error: 'validation', detail: 'password' }],
    ['a limit that is no number', 'GET', '/api/conversations/{conv}/messages?limit=many', undefined, { error: 'validation', detail: 'limit' }],
    ['a thread id with path characters', 'GET', '/api/conversations/{conv}/messages?parent_id=..%2F', undefined, { error: 'validation', detail: 'parent_id' }],
    ['no message id', 'GET', '/api/conversations/{conv}/messages/around', undefined, { error: 'validation', detail: 'messageId' }],
    ['a window size that is no number', 'GET', '/api/conversations/{conv}/messages/around?messageId={mine}&after=x', undefined, { error: 'validation', detail: 'after' }],
    ['a bell cursor that is no time', 'GET', '/api/notifications?before=soon', undefined, { error: 'validation', detail: 'before' }],
    ['a conversation id with path characters', 'GET', '/api/conversations/..%2F', undefined, { error: 'validation', detail: 'id' }],
  ];

  it.each(CASES)('for %s', async (_label, method, path, body, expected) => {
    const app = await testApp();
    const w = await world(app);
    const conv = await channel(app, w.ada, 'answers', [w.bruno]);
    const mine = await post(app, w.ada, conv, 'mine');
    const theirs = await post(app, w.bruno, conv, 'theirs');
    const ids: Record<string, string> = { conv, mine: mine.id, theirs: theirs.id, bruno: w.bruno.memberId };
    const fill = (s: string) => s.replace(/\{(\w+)\}/g, (_m, k: string) => ids[k]!);
    const payload = body === undefined ? undefined : JSON.parse(fill(JSON.stringify(body)));
    const res = await call(app, w.ada, method as 'POST', fill(path), payload);
    expect([res.statusCode, res.json()]).toEqual([400, expected]);
  });

  it('counts limits that are out of range as the nearest allowed, never as an error', async () => {
    const app = await testApp();
    const w = await world(app);
    const conv = await channel(app, w.ada, 'limits');
    for (let i = 0; i < 3; i++) await post(app, w.ada, conv, `m${i}`);
    for (const [query, count] of [['limit=-5', 1], ['limit=0', 1], ['limit=', 3], ['limit=1000', 3], ['limit=2&limit=1', 3]] as const) {
      const res = await call(app, w.ada, 'GET', `/api/conversations/${conv}/messages?${query}`);
      expect([query, res.statusCode, (res.json() as { messages: unknown[] }).messages.length]).toEqual([query, 200, count]);
    }
  });
});
