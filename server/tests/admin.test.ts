import { describe, expect, it } from 'vitest';
import { buildApp } from '../src/app.js';
import { DEFAULT_DEMO_PASSWORD } from '../src/options.js';
import type { AdminOverview, AdminTeamPage, AdminUserPage } from '@tidewren/protocol/src/admin.js';
import { createUser, createWorkspace } from '../src/services/accounts.js';
import { loadAccount } from '../src/services/billing.js';
import { openSession } from '../src/services/principal.js';
import { call, channel, post, testApp, world, type Person } from './helper.js';

// 23:30 in Korea on 10 March.
const NOW = Date.parse('2026-03-10T14:30:00Z');
const DAY = 86_400_000;

async function setup() {
  let now = NOW - 40 * DAY;
  const app = await testApp({ clock: () => now });
  const w = await world(app);
  // The accounts are old, but their team is still in a trial: a team past its trial is read-only and takes no messages.
  loadAccount(app.db, w.workspaceId, now);
  app.db.prepare('UPDATE billing_accounts SET trial_ends_at = ? WHERE workspace_id = ?').run(NOW + 7 * DAY, w.workspaceId);
  now = NOW;
  for (const p of [w.ada, w.bruno, w.chiara, w.zed]) p.token = openSession(app.db, p.user.id, 'token', now);
  const op = await createUser(app, { email: 'ops@example.test', name: 'Operator', handle: 'ops', password: null, verified: true, operator: true });
  const operator: Person = { user: op, memberId: '', token: openSession(app.db, op.id, 'token', now) };
  return { app, w, operator, at: (ms: number) => void (now = ms) };
}

describe('operator console endpoints', () => {
  it('answer 404 to anyone who is not an operator, whatever the query', async () => {
    const { app, w, operator } = await setup();
    for (const url of ['/api/admin/overview?days=30', '/api/admin/customers?days=30&q=&page=1', '/api/admin/users?days=7&q=x&page=2', '/api/admin/overview?days=14']) {
      const res = await call(app, w.ada, 'GET', url);
      expect([res.statusCode, res.json()], url).toEqual([404, { error: 'not_found' }]);
    }
    expect((await call(app, null, 'GET', '/api/admin/overview?days=30')).statusCode).toBe(401);
    // The access question itself stays a plain answer.
    expect((await call(app, w.ada, 'GET', '/api/admin/access')).json()).toEqual({ allowed: false });
    expect((await call(app, operator, 'GET', '/api/admin/access')).json()).toEqual({ allowed: true });
  });

  it('refuses an operator account whose e-mail is not verified, as the refusal tells it, until it is', async () => {
    const { app } = await setup();
    const op = await createUser(app, { email: 'ops2@example.test', name: 'New operator', handle: 'ops2', password: null, verified: false, operator: true });
    const who: Person = { user: op, memberId: '', token: openSession(app.db, op.id, 'token', app.clock()) };
    expect((await call(app, who, 'GET', '/api/admin/access')).json()).toEqual({ allowed: false });
    expect((await call(app, who, 'GET', '/api/admin/overview?days=30')).statusCode).toBe(404);
    app.db.prepare('UPDATE users SET email_verified = 1 WHERE id = ?').run(op.id);
    expect((await call(app, who, 'GET', '/api/admin/access')).json()).toEqual({ allowed: true });
    expect((await call(app, who, 'GET', '/api/admin/overview?days=30')).statusCode).toBe(200);
  });

  it.each([
    ['/api/admin/overview?days=14', 'days'],
    ['/api/admin/overview', 'days'],
    ['/api/admin/customers?days=30&q=&page=0', 'page'],
    ['/api/admin/users?days=30&q=&page=10001x', 'page'],
    [`/api/admin/users?days=30&q=${'a'.repeat(101)}&page=1`, 'q'],
  ])('refuse %s with 400 on %s', async (url, detail) => {
    const { app, operator } = await setup();
    const res = await call(app, operator, 'GET', url);
    expect([res.statusCode, res.json()]).toEqual([400, { error: 'validation', detail }]);
  });

  it('count the period in Korean days, today included', async () => {
    const { app, w, operator, at } = await setup();
    const general = await channel(app, w.ada, 'general', [w.bruno]);
    // 8 March 23:00 KST and 10 March 08:00 KST; a message of 1 March is outside 7 days.
    at(Date.parse('2026-03-01T03:00:00Z'));
    await post(app, w.chiara, (await channel(app, w.chiara, 'old')), 'long ago');
    at(Date.parse('2026-03-08T14:00:00Z'));
    await post(app, w.ada, general, 'late evening');
    at(Date.parse('2026-03-09T23:00:00Z'));
    await post(app, w.bruno, general, 'morning');
    await post(app, w.ada, general, 'reply');
    at(NOW);
    const o = (await call(app, operator, 'GET', '/api/admin/overview?days=7')).json() as AdminOverview;
    expect(o.days).toBe(7);
    expect(o.series.map((d) => d.date)).toEqual(['2026-03-04', '2026-03-05', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-09', '2026-03-10']);
    expect(o.series.map((d) => d.humanMessages)).toEqual([0, 0, 0, 0, 1, 0, 2]);
    expect(o.totals).toMatchObject({ users: 5, newUsers: 1, teams: 2, humanMessages: 3, activeUsers: 2, activeTeams: 1, verifiedUsers: 5, activatedTeams: 1 });
    expect(o.billingEnabled).toBe(true);
    expect(o.subscriptions).toEqual({ active: 0, pastDue: 0, ended: 0 });
    // Neither the old accounts nor the operator's own get a sign-up notice.
    expect(o.mail.recent).toEqual([]);
  });

  it('list teams with owner, usage and subscription, searched and paged', async () => {
    const { app, w, operator } = await setup();
    const owner = await createUser(app, { email: 'many@example.test', name: 'Many Teams', handle: 'many', password: null, verified: false });
    for (let i = 0; i < 27; i++) createWorkspace(app, owner, `Fleet ${String(i).padStart(2, '0')}`);
    const page1 = (await call(app, operator, 'GET', '/api/admin/customers?days=30&q=fleet&page=1')).json() as AdminTeamPage;
    expect([page1.total, page1.pageSize, page1.page, page1.items.length]).toEqual([27, 25, 1, 25]);
    const page2 = (await call(app, operator, 'GET', '/api/admin/customers?days=30&q=fleet&page=2')).json() as AdminTeamPage;
    expect(page2.items.map((t) => t.name)).toEqual(['Fleet 01', 'Fleet 00']);
    const harbor = (await call(app, operator, 'GET', '/api/admin/customers?days=30&q=ada%40example&page=1')).json() as AdminTeamPage;
    expect(harbor.items).toHaveLength(1);
    expect(harbor.items[0]).toMatchObject({ id: w.workspaceId, name: 'Harbor', ownerName: 'Ada Moreau', ownerEmail: 'ada@example.test', people: 3, subscription: 'none' });
    // LIKE characters in the search are plain text.
    expect(((await call(app, operator, 'GET', '/api/admin/customers?days=30&q=%25&page=1')).json() as AdminTeamPage).total).toBe(0);
  });

  it('list users with verification, teams and their last message in the period', async () => {
    const { app, w, operator } = await setup();
    const general = await channel(app, w.ada, 'general', [w.bruno]);
    await post(app, w.bruno, general, 'hello');
    const page = (await call(app, operator, 'GET', '/api/admin/users?days=30&q=&page=1')).json() as AdminUserPage;
    expect(page.total).toBe(5);
    const bruno = page.items.find((u) => u.id === w.bruno.user.id)!;
    expect(bruno).toMatchObject({ name: 'Bruno Silva', email: 'bruno@example.test', verified: true, teams: 1, lastActiveAt: new Date(NOW).toISOString() });
    expect(page.items.find((u) => u.id === w.chiara.user.id)!.lastActiveAt).toBeNull();
    const found = (await call(app, operator, 'GET', '/api/admin/users?days=30&q=+chiara+&page=1')).json() as AdminUserPage;
    expect(found.items.map((u) => u.name)).toEqual(['Chiara Rossi']);
  });
});

describe('the demo', () => {
  it('has an operator who signs in with the demo password and sees customers in every plan state', async () => {
    const app = await buildApp({ dbPath: ':memory:', seed: 'demo', agentDelayMs: -1, pingIntervalMs: 0 });
    try {
      const login = await app.inject({ method: 'POST', url: '/api/auth/login', payload: { email: 'ops@example.com', password: DEFAULT_DEMO_PASSWORD, session: 'token' } });
      expect(login.statusCode).toBe(200);
      const token = (login.json() as { sessionToken: string }).sessionToken;
      const get = (url: string) => app.inject({ method: 'GET', url, headers: { authorization: `Bearer ${token}` } });
      expect((await get('/api/admin/access')).json()).toEqual({ allowed: true });
      const o = (await get('/api/admin/overview?days=30')).json() as AdminOverview;
      expect(o.totals.teams).toBeGreaterThanOrEqual(7);
      expect(o.totals.newUsers).toBeGreaterThan(0);
      expect(o.totals.tokenSpendMicro).toBeGreaterThan(0);
      expect(o.subscriptions.active).toBeGreaterThanOrEqual(2);
      expect(o.subscriptions.pastDue).toBe(1);
      expect(o.subscriptions.ended).toBeGreaterThanOrEqual(1);
      expect([o.mail.sent > 0, o.mail.pending > 0, o.mail.failed > 0]).toEqual([true, true, true]);
      const teams = (await get('/api/admin/customers?days=30&q=&page=1')).json() as AdminTeamPage;
      expect(new Set(teams.items.map((t) => t.subscription))).toEqual(new Set(['active', 'past_due', 'ended', 'none']));
    } finally {
      await app.close();
    }
  });
});
