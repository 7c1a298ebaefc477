import { describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { BillingStatus, PaymentPage } from '@tidewren/protocol/src/billing.js';
import { addMember } from '../src/services/accounts.js';
import { openSession, type UserRow } from '../src/services/principal.js';
import { call, testApp, world, type Person, type World } from './helper.js';

const DAY = 86_400_000;
const START = Date.parse('2026-03-02T09:00:00Z');

async function setup(options: Parameters<typeof testApp>[0] = {}) {
  let now = START;
  const app = await testApp({ clock: () => now, publicOrigin: 'http://127.0.0.1:8787', ...options });
  const w = await world(app);
  const events: { type: string; audience: unknown }[] = [];
  const publish = app.hub.publish.bind(app.hub);
  app.hub.publish = (ev, aud, o) => {
    events.push({ type: ev.type, audience: aud });
    return publish(ev, aud, o);
  };
  // Sessions last 30 days: a jump in time signs the test people in again.
  const advance = (ms: number) => {
    now += ms;
    for (const p of [w.ada, w.bruno, w.chiara, w.zed]) p.token = openSession(app.db, p.user.id, 'token', now);
  };
  return { app, w, events, advance };
}

const status = async (app: FastifyInstance, who: Person, teamId: string) => {
  const res = await call(app, who, 'GET', `/api/billing/status?teamId=${teamId}`);
  return { code: res.statusCode, body: res.json() as BillingStatus & { error?: string } };
};

/** Opens a checkout as Ada and presses a button on its page; answers the redirect. */
async function pay(app: FastifyInstance, w: World, path: string, body: unknown, action: 'pay' | 'cancel' = 'pay') {
  const res = await call(app, w.ada, 'POST', path, body, { host: '127.0.0.1:8787' });
  expect(res.statusCode).toBe(200);
  const url = new URL((res.json() as { url: string }).url);
  expect(url.origin).toBe('http://127.0.0.1:8787');
  const page = await app.inject({ method: 'GET', url: url.pathname });
  expect(page.statusCode).toBe(200);
  expect(page.body).toContain('value="pay"');
  const done = await app.inject({ method: 'POST', url: url.pathname, payload: `action=${action}`, headers: { 'content-type': 'application/x-www-form-urlencoded' } });
  return done;
}

describe('billing status', () => {
  it('starts a new team on its trial with the free AI week and its starter credit', async () => {
    const { app, w } = await setup();
    const { code, body } = await status(app, w.ada, w.workspaceId);
    expect(code).toBe(200);
    expect(body).toEqual({
      chat: {
        state: 'trialing',
        canChange: true,
        canManage: false,
        seats: 3,
        seatPriceMicro: 8_000_000,
        trialEndsAt: new Date(START + 14 * DAY).toISOString(),
        renewsAt: null,
        cancelAtPeriodEnd: false,
      },
      credit: { includedMicro: 10_000_000, includedExpiresAt: new Date(START + 7 * DAY).toISOString(), balanceMicro: 0, perSeatMicro: 5_000_000 },
      bots: { trialEndsAt: new Date(START + 7 * DAY).toISOString(), trialGrantMicro: 10_000_000 },
    });
  });

  it.each([
    [8 * DAY, 'trialing', 0],
    [15 * DAY, 'grace', 0],
    [21 * DAY + 1, 'expired', 0],
  ])('after %i ms the state is %s and the starter credit has lapsed', async (ms, state, included) => {
    const { app, w, advance } = await setup();
    advance(ms);
    const { body } = await status(app, w.bruno, w.workspaceId);
    expect(body.chat.state).toBe(state);
    expect(body.credit.includedMicro).toBe(included);
  });

  it('lets members and guests read, without the right to change; outsiders and bad ids get nothing', async () => {
    const { app, w } = await setup();
    const guest = await addGuest(app, w);
    for (const who of [w.bruno, guest]) {
      const { code, body } = await status(app, who, w.workspaceId);
      expect(code).toBe(200);
      expect(body.chat.canChange).toBe(false);
      expect(body.chat.canManage).toBe(false);
    }
    expect((await status(app, w.zed, w.workspaceId)).code).toBe(404);
    const bad = await call(app, w.ada, 'GET', '/api/billing/status?teamId=no%20such');
    expect(bad.statusCode).toBe(400);
    expect((await call(app, null, 'GET', `/api/billing/status?teamId=${w.workspaceId}`)).statusCode).toBe(401);
  });

  it('answers 404 everywhere when billing is off', async () => {
    const { app, w } = await setup({ billingEnabled: false });
    for (const [method, url, body] of [
      ['GET', `/api/billing/status?teamId=${w.workspaceId}`, undefined],
      ['GET', `/api/billing/history?teamId=${w.workspaceId}`, undefined],
      ['POST', '/api/billing/checkout', { teamId: w.workspaceId, startNow: false }],
      ['POST', '/api/billing/topup', { teamId: w.workspaceId, pack: 5 }],
    ] as const) {
      const res = await call(app, w.ada, method, url, body);
      expect(res.statusCode, url).toBe(404);
    }
  });
});

async function addGuest(app: FastifyInstance, w: World): Promise<Person> {
  const { createUser } = await import('../src/services/accounts.js');
  const u = await createUser(app, { email: 'gia@example.test', name: 'Gia', handle: 'gia', password: null, verified: true });
  const memberId = addMember(app, w.workspaceId, u, 'guest');
  return { user: app.db.prepare('SELECT * FROM users WHERE id = ?').get(u.id) as UserRow, memberId, token: openSession(app.db, u.id, 'token', app.clock()) };
}

describe('billing changes', () => {
  it('refuses every change to non-admins and malformed bodies with their codes', async () => {
    const { app, w } = await setup();
    for (const [url, body] of [
      ['/api/billing/checkout', { teamId: w.workspaceId, startNow: true }],
      ['/api/billing/portal', { teamId: w.workspaceId }],
      ['/api/billing/topup', { teamId: w.workspaceId, pack: 10 }],
    ] as const) {
      const res = await call(app, w.bruno, 'POST', url, body);
      expect(res.json(), url).toEqual({ error: 'forbidden' });
      expect(res.statusCode).toBe(403);
    }
    expect((await call(app, w.bruno, 'GET', `/api/billing/history?teamId=${w.workspaceId}`)).json()).toEqual({ error: 'forbidden' });
    expect((await call(app, w.zed, 'POST', '/api/billing/topup', { teamId: w.workspaceId, pack: 10 })).statusCode).toBe(404);
    const pack = await call(app, w.ada, 'POST', '/api/billing/topup', { teamId: w.workspaceId, pack: 7 });
    expect([pack.statusCode, pack.json()]).toEqual([400, { error: 'invalid_pack' }]);
    const start = await call(app, w.ada, 'POST', '/api/billing/checkout', { teamId: w.workspaceId, startNow: 'yes' });
    expect([start.statusCode, start.json()]).toEqual([400, { error: 'validation', detail: 'startNow' }]);
  });

  it('subscribes with "start now": paid at once, credit for every seat, a receipt, an event to the team', async () => {
    const { app, w, events } = await setup();
    const done = await pay(app, w, '/api/billing/checkout', { teamId: w.workspaceId, startNow: true });
    expect(done.statusCode).toBe(303);
    expect(done.headers.location).toBe('/settings/billing?checkout=success');
    const { body } = await status(app, w.ada, w.workspaceId);
    expect(body.chat).toMatchObject({ state: 'active', canManage: true, trialEndsAt: null, renewsAt: '2026-04-02T09:00:00.000Z' });
    expect(body.credit.includedMicro).toBe(15_000_000);
    expect(events).toContainEqual({ type: 'billing.updated', audience: { workspaceId: w.workspaceId } });
    const history = (await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}`)).json() as PaymentPage;
    expect(history.items).toHaveLength(1);
    expect(history.items[0]).toMatchObject({ kind: 'subscription', amountMicro: 24_000_000, paidAt: new Date(START).toISOString() });
    const receipt = new URL(history.items[0]!.receiptUrl);
    expect([receipt.protocol, receipt.host, receipt.port]).toEqual(['https:', 'receipts.tidewren.example', '']);
    expect((await app.inject({ method: 'GET', url: receipt.pathname })).body).toContain('$24.00 USD');
    // A second checkout is refused now that the team pays.
    expect((await call(app, w.ada, 'POST', '/api/billing/checkout', { teamId: w.workspaceId, startNow: false })).json()).toEqual({ error: 'already_subscribed' });
  });

  it('subscribing during the trial without "start now" charges when the trial ends, then renews monthly', async () => {
    const { app, w, advance } = await setup();
    await pay(app, w, '/api/billing/checkout', { teamId: w.workspaceId, startNow: false });
    expect((await status(app, w.ada, w.workspaceId)).body.chat).toMatchObject({ state: 'active', renewsAt: new Date(START + 14 * DAY).toISOString() });
    expect(((await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}`)).json() as PaymentPage).items).toHaveLength(0);
    advance(14 * DAY + 31 * DAY + 1);
    const history = (await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}`)).json() as PaymentPage;
    expect(history.items.map((p) => p.paidAt)).toEqual(['2026-04-16T09:00:00.000Z', '2026-03-16T09:00:00.000Z']);
  });

  it('cancel on the checkout page changes nothing and returns with checkout=cancel', async () => {
    const { app, w } = await setup();
    const done = await pay(app, w, '/api/billing/checkout', { teamId: w.workspaceId, startNow: true }, 'cancel');
    expect(done.headers.location).toBe('/settings/billing?checkout=cancel');
    expect((await status(app, w.ada, w.workspaceId)).body.chat.state).toBe('trialing');
  });

  it('top-ups add bought credit; the history pages by cursor, newest first', async () => {
    const { app, w, advance } = await setup();
    for (let i = 0; i < 12; i++) {
      await pay(app, w, '/api/billing/topup', { teamId: w.workspaceId, pack: ([5, 10, 20] as const)[i % 3] });
      advance(60_000);
    }
    expect((await status(app, w.ada, w.workspaceId)).body.credit.balanceMicro).toBe(140_000_000);
    const first = (await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}`)).json() as PaymentPage;
    expect(first.items).toHaveLength(10);
    expect(first.nextCursor).not.toBeNull();
    const second = (await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}&cursor=${first.nextCursor}`)).json() as PaymentPage;
    expect(second.items).toHaveLength(2);
    expect(second.nextCursor).toBeNull();
    const times = [...first.items, ...second.items].map((p) => Date.parse(p.paidAt));
    expect(times).toEqual([...times].sort((a, b) => b - a));
    expect(new Set([...first.items, ...second.items].map((p) => p.id)).size).toBe(12);
    expect((await call(app, w.ada, 'GET', `/api/billing/history?teamId=${w.workspaceId}&cursor=garbage`)).statusCode).toBe(400);
  });

  it('the portal schedules a cancellation, and the plan ends read-only at the period end', async () => {
    const { app, w, advance } = await setup();
    await pay(app, w, '/api/billing/checkout', { teamId: w.workspaceId, startNow: true });
    const res = await call(app, w.ada, 'POST', '/api/billing/portal', { teamId: w.workspaceId }, { host: '127.0.0.1:8787' });
    const path = new URL((res.json() as { url: string }).url).pathname;
    const done = await app.inject({ method: 'POST', url: path, payload: 'action=cancel', headers: { 'content-type': 'application/x-www-form-urlencoded' } });
    expect(done.statusCode).toBe(303);
    expect((await status(app, w.ada, w.workspaceId)).body.chat).toMatchObject({ state: 'active', cancelAtPeriodEnd: true });
    advance(32 * DAY);
    expect((await status(app, w.ada, w.workspaceId)).body.chat).toMatchObject({ state: 'expired', cancelAtPeriodEnd: false, renewsAt: null });
  });

  it('a checkout page is refused from another site and unknown ids find nothing', async () => {
    const { app } = await setup();
    const foreign = await app.inject({ method: 'POST', url: '/pay/checkout/co_x', payload: 'action=pay', headers: { 'content-type': 'application/x-www-form-urlencoded', origin: 'https://evil.example' } });
    expect(foreign.statusCode).toBe(403);
    expect((await app.inject({ method: 'GET', url: '/pay/checkout/co_unknown' })).statusCode).toBe(404);
    expect((await app.inject({ method: 'GET', url: '/pay/receipt/pay_unknown' })).statusCode).toBe(404);
  });
});
