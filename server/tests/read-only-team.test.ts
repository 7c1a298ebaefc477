import { describe, expect, it } from 'vitest';
import type { Task } from '@tidewren/protocol/src/tasks.js';
import { openSession } from '../src/services/principal.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';
import { multipart, newTask } from './tasks-helper.js';

const DAY = 86_400_000;
const START = Date.parse('2026-03-02T09:00:00Z');
// The trial and its grace period are over three weeks after the team was made.
const PAST_GRACE = 22 * DAY;

/** A team with a channel, a message and a task, whose trial and grace period then run out. */
async function expiredTeam(options: Parameters<typeof testApp>[0] = {}) {
  let now = START;
  const app = await testApp({ clock: () => now, ...options });
  const w = await world(app);
  const channelId = await channel(app, w.ada, 'harbor', [w.bruno]);
  const message = await post(app, w.ada, channelId, 'before the trial ended');
  const task = await newTask(app, w.ada, { title: 'Trial task' });
  now += PAST_GRACE;
  // Sessions last 30 days from their start: sign everyone in again at the new time.
  for (const p of [w.ada, w.bruno, w.chiara, w.zed]) p.token = openSession(app.db, p.user.id, 'token', now);
  return { app, w, channelId, message, task };
}

type Setup = Awaited<ReturnType<typeof expiredTeam>>;

const upload = (s: Setup, who: Person) => {
  const m = multipart('notes.txt', 'text/plain', Buffer.from('notes'));
  return s.app.inject({ method: 'POST', url: '/api/uploads', payload: m.payload, headers: { ...m.headers, authorization: `Bearer ${who.token}` } });
};

const WRITES: [string, (s: Setup) => ReturnType<typeof call>][] = [
  ['a message', (s) => call(s.app, s.w.bruno, 'POST', `/api/conversations/${s.channelId}/messages`, { bodyMd: 'still here?', parentId: null, attachments: [] })],
  ['a thread reply', (s) => call(s.app, s.w.bruno, 'POST', `/api/conversations/${s.channelId}/messages`, { bodyMd: 'reply', parentId: s.message.id, attachments: [] })],
  ['an edit', (s) => call(s.app, s.w.ada, 'PATCH', `/api/messages/${s.message.id}`, { bodyMd: 'changed' })],
  ['a deletion', (s) => call(s.app, s.w.ada, 'DELETE', `/api/messages/${s.message.id}`)],
  ['a reaction', (s) => call(s.app, s.w.bruno, 'POST', `/api/messages/${s.message.id}/reactions`, { emoji: '👍' })],
  ['a pin', (s) => call(s.app, s.w.ada, 'POST', `/api/messages/${s.message.id}/pin`, {})],
  ['an upload', (s) => upload(s, s.w.bruno)],
  ['a channel', (s) => call(s.app, s.w.ada, 'POST', '/api/conversations', { kind: 'channel', name: 'later' })],
  ['a task', (s) => call(s.app, s.w.ada, 'POST', '/api/tasks', { title: 'New work' })],
  ['a task change', (s) => call(s.app, s.w.ada, 'PATCH', `/api/tasks/${s.task.id}`, { title: 'Renamed' })],
  ['a task comment', (s) => call(s.app, s.w.ada, 'POST', `/api/tasks/${s.task.id}/comments`, { bodyMd: 'note' })],
  ['a goal', (s) => call(s.app, s.w.ada, 'POST', '/api/goals', { title: 'Goal' })],
  ['the mission', (s) => call(s.app, s.w.ada, 'PATCH', `/api/workspaces/${s.w.workspaceId}`, { mission: 'We build boats.' })],
  ['an invite link', (s) => call(s.app, s.w.ada, 'POST', '/api/auth/invite-links', {})],
];

describe('a read-only team', () => {
  it.each(WRITES)('refuses %s with 403 team_read_only', async (_what, write) => {
    const s = await expiredTeam();
    const res = await write(s);
    expect(res.statusCode).toBe(403);
    expect(res.json()).toEqual({ error: 'team_read_only' });
  });

  it('stores nothing that it refused', async () => {
    const s = await expiredTeam();
    for (const [, write] of WRITES) await write(s);
    const page = (await call(s.app, s.w.ada, 'GET', `/api/conversations/${s.channelId}/messages`)).json() as { messages: { bodyMd: string; reactions: unknown[] }[] };
    expect(page.messages.map((m) => m.bodyMd)).toEqual(['before the trial ended']);
    expect(page.messages[0]!.reactions).toEqual([]);
    const tasks = (await call(s.app, s.w.ada, 'GET', '/api/tasks')).json() as { tasks: Task[] };
    expect(tasks.tasks.map((t) => t.title)).toEqual(['Trial task']);
    const files = (await call(s.app, s.w.ada, 'GET', '/api/files')).json() as { files: unknown[] };
    expect(files.files).toEqual([]);
  });

  it('stays open for reading, signing in, the own account, roles and the subscription', async () => {
    const s = await expiredTeam();
    const { app, w } = s;
    expect((await call(app, w.bruno, 'GET', `/api/conversations/${s.channelId}/messages`)).statusCode).toBe(200);
    expect((await call(app, w.bruno, 'POST', `/api/conversations/${s.channelId}/read`, { messageId: s.message.id })).statusCode).toBeLessThan(300);
    expect((await call(app, null, 'POST', '/api/auth/login', { email: 'bruno@example.test', password: 'correct horse battery' })).statusCode).toBe(200);
    expect((await call(app, w.bruno, 'PATCH', '/api/users/me', { name: 'Bruno S.' })).statusCode).toBe(200);
    expect((await call(app, w.ada, 'PATCH', `/api/workspaces/${w.workspaceId}/members/${w.bruno.user.id}`, { role: 'admin' })).statusCode).toBeLessThan(300);
    const status = (await call(app, w.ada, 'GET', `/api/billing/status?teamId=${w.workspaceId}`)).json() as { chat: { state: string } };
    expect(status.chat.state).toBe('expired');
    const checkout = await call(app, w.ada, 'POST', '/api/billing/checkout', { teamId: w.workspaceId, startNow: false });
    expect(checkout.statusCode).toBe(200);
    expect((checkout.json() as { url: string }).url).toMatch(/\/pay\/checkout\//);
  });

  it('leaves other teams, and servers without billing, as they are', async () => {
    const s = await expiredTeam();
    // A team made now is in its trial.
    const made = await call(s.app, s.w.zed, 'POST', '/api/workspaces', { name: 'Fresh' });
    expect(made.statusCode).toBeLessThan(300);
    const fresh = await call(s.app, s.w.zed, 'POST', '/api/tasks', { title: 'Fresh work' });
    expect(fresh.statusCode).toBe(201);

    const off = await expiredTeam({ billingEnabled: false });
    const res = await call(off.app, off.w.bruno, 'POST', `/api/conversations/${off.channelId}/messages`, { bodyMd: 'billing is off', parentId: null, attachments: [] });
    expect(res.statusCode).toBe(201);
  });

  it('is what the test control sets', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'harbor');
    expect((await app.inject({ method: 'POST', url: '/api/test/billing/expire', payload: { teamId: w.workspaceId } })).statusCode).toBe(204);
    const res = await call(app, w.ada, 'POST', `/api/conversations/${id}/messages`, { bodyMd: 'hello', parentId: null, attachments: [] });
    expect(res.json()).toEqual({ error: 'team_read_only' });
  });
});
