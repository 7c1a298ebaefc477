import { describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import { maxSlots, specIsValid, type BotWorkspace, type WorkspaceOptions } from '@tidewren/protocol/src/billing.js';
import { addMember, createUser } from '../src/services/accounts.js';
import { openSession, type UserRow } from '../src/services/principal.js';
import { call, testApp, world, type Person } from './helper.js';

const START = Date.parse('2026-03-02T09:00:00Z');
const BASE = '/api/me/vellicor/workspaces';
const LOWEST = { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 };

async function setup(options: Parameters<typeof testApp>[0] = {}) {
  let now = START;
  const app = await testApp({ clock: () => now, ...options });
  const w = await world(app);
  const advance = (ms: number) => {
    now += ms;
  };
  return { app, w, advance };
}

const list = async (app: FastifyInstance, who: Person) => (await call(app, who, 'GET', BASE)).json() as BotWorkspace[];
const wallet = (app: FastifyInstance, who: Person, micro: number) =>
  app.db.prepare('INSERT INTO bot_wallets (user_id, balance_micro, trial_used) VALUES (?, ?, 0) ON CONFLICT (user_id) DO UPDATE SET balance_micro = excluded.balance_micro').run(who.user.id, micro);

async function create(app: FastifyInstance, who: Person, extra: Record<string, unknown> = {}) {
  return call(app, who, 'POST', BASE, { ...LOWEST, name: 'Nova Lab', runMode: 'eco', ...extra });
}

describe('size rules', () => {
  it('match the options the page is given', async () => {
    const { app, w } = await setup();
    const options = (await call(app, w.ada, 'GET', '/api/me/vellicor/workspace-options')).json() as WorkspaceOptions;
    expect(options.botModels).toEqual(['flow', 'logic', 'architect']);
    expect(specIsValid(options, options.lowest)).toBe(true);
    expect([maxSlots(options, 4096), maxSlots(options, 16384)]).toEqual([10, 20]);
  });

  it.each([
    ['cores not offered', { vcpu: 3 }],
    ['memory not offered', { memMb: 3000 }],
    ['disk off the step grid', { diskGb: 15 }],
    ['disk above the maximum', { diskGb: 210 }],
    ['more slots than the memory allows', { slots: 6 }],
    ['no slots', { slots: 0 }],
  ])('refuses %s when quoting and creating', async (_label, change) => {
    const { app, w } = await setup();
    for (const url of [`${BASE}/quote`, BASE]) {
      const res = await call(app, w.ada, 'POST', url, { ...LOWEST, name: 'X', runMode: 'eco', ...change });
      expect([res.statusCode, res.json()]).toEqual([400, { error: 'invalid_spec' }]);
    }
  });

  it('quotes the hour and a 730-hour month', async () => {
    const { app, w } = await setup();
    const q = (await call(app, w.ada, 'POST', `${BASE}/quote`, LOWEST)).json() as { hourMicros: number; monthMicros: number };
    expect(q.hourMicros).toBeGreaterThan(0);
    expect(q.monthMicros).toBe(q.hourMicros * 730);
    const bigger = (await call(app, w.ada, 'POST', `${BASE}/quote`, { ...LOWEST, memMb: 4096 })).json() as { hourMicros: number };
    expect(bigger.hourMicros).toBeGreaterThan(q.hourMicros);
  });
});

describe('bot workspaces', () => {
  it('creates the first as an eco trial that starts, runs, and sleeps when idle', async () => {
    const { app, w, advance } = await setup();
    expect((await create(app, w.ada, { runMode: 'always_on' })).json()).toEqual({ error: 'trial_is_eco' });
    const res = await create(app, w.ada, { name: '  Nova Lab  ' });
    expect(res.statusCode).toBe(200);
    expect(res.json()).toMatchObject({ name: 'Nova Lab', plan: 'trial', runState: 'starting', runMode: 'eco', idleMinutes: 30, botCount: 0, bots: [], ...LOWEST });
    advance(21_000);
    expect((await list(app, w.ada))[0]!.runState).toBe('running');
    advance(30 * 60_000);
    expect((await list(app, w.ada))[0]!.runState).toBe('stopped');
    // Someone else's list is their own.
    expect(await list(app, w.bruno)).toEqual([]);
  });

  it('needs $20 in the wallet for a further workspace, and a name not in use', async () => {
    const { app, w } = await setup();
    await create(app, w.ada);
    expect((await create(app, w.ada, { name: 'nova lab' })).json()).toEqual({ error: 'name_taken' });
    wallet(app, w.ada, 19_999_999);
    const poor = await create(app, w.ada, { name: 'Second' });
    expect([poor.statusCode, poor.json()]).toEqual([402, { error: 'insufficient_balance' }]);
    wallet(app, w.ada, 20_000_000);
    const ok = await create(app, w.ada, { name: 'Second', runMode: 'always_on' });
    expect(ok.json()).toMatchObject({ plan: 'active', runMode: 'always_on' });
    expect((await call(app, w.ada, 'GET', '/api/me/vellicor/balance')).json()).toEqual({ balanceMicroUsd: 20_000_000 });
  });

  it('charges running time to the wallet and suspends a workspace without credit', async () => {
    const { app, w, advance } = await setup();
    await create(app, w.ada);
    wallet(app, w.ada, 20_000_000);
    const id = ((await create(app, w.ada, { name: 'Paid', runMode: 'always_on' })).json() as BotWorkspace).id;
    const hour = ((await call(app, w.ada, 'POST', `${BASE}/quote`, LOWEST)).json() as { hourMicros: number }).hourMicros;
    advance(3600_000);
    expect((await call(app, w.ada, 'GET', '/api/me/vellicor/balance')).json()).toEqual({ balanceMicroUsd: 20_000_000 - hour });
    wallet(app, w.ada, hour * 3);
    advance(3 * 3600_000 + 60_000);
    const paid = (await list(app, w.ada)).find((x) => x.id === id)!;
    expect([paid.plan, paid.runState]).toEqual(['suspended', 'stopped']);
    expect((await call(app, w.ada, 'PATCH', `${BASE}/${id}`, { idleMinutes: 60 })).json()).toEqual({ error: 'workspace_inactive' });
  });

  it('changes run mode, idle time and name, one at a time', async () => {
    const { app, w, advance } = await setup();
    wallet(app, w.ada, 50_000_000);
    await create(app, w.ada, { name: 'Trial' });
    const id = ((await create(app, w.ada, { name: 'Paid' })).json() as BotWorkspace).id;
    expect((await call(app, w.ada, 'PATCH', `${BASE}/${id}`, { idleMinutes: 60 })).json()).toEqual({ error: 'busy' });
    advance(21_000);
    for (const body of [{ runMode: 'always_on' }, { idleMinutes: 120 }, { name: ' Renamed ' }]) {
      expect((await call(app, w.ada, 'PATCH', `${BASE}/${id}`, body)).statusCode).toBe(204);
    }
    expect((await list(app, w.ada)).find((x) => x.id === id)).toMatchObject({ runMode: 'always_on', idleMinutes: 120, name: 'Renamed' });
    for (const [body, code] of [
      [{ idleMinutes: 7 }, 'invalid_request'],
      [{ runMode: 'turbo' }, 'invalid_request'],
      [{}, 'invalid_request'],
      [{ name: 'x', idleMinutes: 5 }, 'invalid_request'],
      [{ name: 'x'.repeat(61) }, 'invalid_name'],
      [{ name: '   ' }, 'invalid_name'],
      [{ name: 'trial' }, 'name_taken'],
    ] as const) {
      expect((await call(app, w.ada, 'PATCH', `${BASE}/${id}`, body)).json(), JSON.stringify(body)).toEqual({ error: code });
    }
    expect((await call(app, w.bruno, 'PATCH', `${BASE}/${id}`, { name: 'Mine' })).json()).toEqual({ error: 'not_found' });
  });

  it('resizes by the slot and restart rules', async () => {
    const { app, w, advance } = await setup();
    wallet(app, w.ada, 50_000_000);
    const trial = ((await create(app, w.ada, { name: 'Trial' })).json() as BotWorkspace).id;
    const id = ((await create(app, w.ada, { name: 'Paid', memMb: 4096, slots: 10 })).json() as BotWorkspace).id;
    advance(21_000);
    const resize = (wid: string, spec: Record<string, number>) => call(app, w.ada, 'POST', `${BASE}/${wid}/resize`, { ...LOWEST, memMb: 4096, slots: 10, ...spec });
    expect((await resize(trial, { memMb: 8192 })).json()).toEqual({ error: 'trial_fixed' });
    expect((await resize(id, { vcpu: 2 })).json()).toEqual({ error: 'restart_required' });
    expect((await resize(id, { memMb: 8192, slots: 20 })).json()).toEqual({ restarted: true });
    advance(21_000);
    for (let i = 0; i < 6; i++) expect((await call(app, w.ada, 'POST', `${BASE}/${id}/bots`, { name: `Bot ${i}`, model: 'flow' })).statusCode).toBe(200);
    expect((await resize(id, { memMb: 2048, slots: 5, diskGb: 20 })).json()).toEqual({ error: 'slots_in_use' });
    expect((await resize(id, { memMb: 8192, slots: 20, diskGb: 20 })).json()).toEqual({ restarted: false });
    expect((await resize(id, { memMb: 8192, slots: 20, diskGb: 10 })).json()).toEqual({ error: 'disk_shrink' });
    expect((await resize(id, { memMb: 8192, slots: 21 })).json()).toEqual({ error: 'invalid_spec' });
  });

  it('adds, renames and deletes bots within the slots', async () => {
    const { app, w, advance } = await setup();
    const id = ((await create(app, w.ada, { slots: 2 })).json() as BotWorkspace).id;
    advance(21_000);
    const add = (body: unknown) => call(app, w.ada, 'POST', `${BASE}/${id}/bots`, body);
    expect((await add({ name: 'Coder', model: 'opus' })).json()).toEqual({ error: 'invalid_model' });
    expect((await add({ name: 'Coder', model: 'logic' })).statusCode).toBe(200);
    expect((await add({ name: 'coder', model: 'flow' })).json()).toEqual({ error: 'name_taken' });
    expect((await add({ name: 'Writer', model: 'architect' })).statusCode).toBe(200);
    expect((await add({ name: 'Third', model: 'flow' })).json()).toEqual({ error: 'bot_slots_exceeded' });
    const ws = (await list(app, w.ada))[0]!;
    expect(ws.botCount).toBe(2);
    expect(ws.bots.map((b) => [b.name, b.model])).toEqual([['Coder', 'logic'], ['Writer', 'architect']]);
    const [coder, writer] = ws.bots as [BotWorkspace['bots'][0], BotWorkspace['bots'][0]];
    expect(coder.mascotVariant).not.toBe(writer.mascotVariant);
    expect((await call(app, w.ada, 'PATCH', `${BASE}/${id}/bots/${coder.id}`, { name: ' Coding bot ' })).statusCode).toBe(204);
    expect((await call(app, w.ada, 'DELETE', `${BASE}/${id}/bots/${writer.id}`)).statusCode).toBe(204);
    expect((await list(app, w.ada))[0]!.bots.map((b) => b.name)).toEqual(['Coding bot']);
    expect((await call(app, w.ada, 'DELETE', `${BASE}/${id}/bots/${writer.id}`)).json()).toEqual({ error: 'not_found' });
    expect((await call(app, w.ada, 'DELETE', `${BASE}/${id}`)).statusCode).toBe(204);
    expect(await list(app, w.ada)).toEqual([]);
  });

  it('is refused to guests, in a read-only team, and when switched off', async () => {
    const { app, w, advance } = await setup();
    const u = await createUser(app, { email: 'gia@example.test', name: 'Gia', handle: 'gia', password: null, verified: true });
    addMember(app, w.workspaceId, u, 'guest');
    const guest: Person = { user: app.db.prepare('SELECT * FROM users WHERE id = ?').get(u.id) as UserRow, memberId: '', token: openSession(app.db, u.id, 'token', START) };
    expect((await call(app, guest, 'GET', BASE)).json()).toEqual({ error: 'forbidden' });
    // Three weeks on, the team's trial and grace period are over.
    advance(22 * 86_400_000);
    const ada = { ...w.ada, token: openSession(app.db, w.ada.user.id, 'token', START + 22 * 86_400_000) };
    expect((await call(app, ada, 'GET', BASE)).statusCode).toBe(200);
    expect((await create(app, ada)).json()).toEqual({ error: 'team_read_only' });
    const off = await testApp({ botWorkspacesEnabled: false });
    const w2 = await world(off);
    expect((await call(off, w2.ada, 'GET', BASE)).json()).toEqual({ error: 'workspace_disabled' });
  });

  it('tells the owner\'s connections about each change', async () => {
    const { app, w, advance } = await setup();
    const events: unknown[] = [];
    const publish = app.hub.publish.bind(app.hub);
    app.hub.publish = (ev, aud, o) => {
      events.push([ev, aud]);
      return publish(ev, aud, o);
    };
    const id = ((await create(app, w.ada)).json() as BotWorkspace).id;
    advance(21_000);
    await call(app, w.ada, 'PATCH', `${BASE}/${id}`, { idleMinutes: 10 });
    expect(events).toEqual([
      [{ type: 'bot-workspaces.updated', workspaceId: id }, { memberIds: [w.ada.memberId] }],
      [{ type: 'bot-workspaces.updated', workspaceId: id }, { memberIds: [w.ada.memberId] }],
    ]);
  });
});
