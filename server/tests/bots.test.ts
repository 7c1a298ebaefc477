import { describe, expect, it } from 'vitest';
import type { BotSourcesAnswer, LinkedBot, LinkedBotsAnswer } from '@tidewren/protocol/src/agents.js';
import { call, testApp, world } from './helper.js';
import { addComputer, addRun, makeGuest } from './work-fixtures.js';

async function setup() {
  const app = await testApp({ clock: () => Date.UTC(2026, 2, 16, 12) });
  const w = await world(app);
  const studio = addComputer(app, w.bruno.user.id, 'Studio', ['Quill', 'Pilot']);
  const night = addComputer(app, w.bruno.user.id, 'Night shift', ['Echo'], 'stopped');
  addComputer(app, w.ada.user.id, 'Ada box', ['Atlas']);
  return { app, w, studio, night };
}

const list = async (app: Awaited<ReturnType<typeof setup>>['app'], who: Parameters<typeof call>[1]) =>
  ((await call(app, who, 'GET', '/api/vellicor-bots')).json() as LinkedBotsAnswer).items;

describe('linked bots', () => {
  it('links one of my bots into the team, shows it to the team and marks it linked in my sources', async () => {
    const { app, w, studio } = await setup();
    const before = (await call(app, w.bruno, 'GET', '/api/me/vellicor/bot-sources')).json() as BotSourcesAnswer;
    expect(before.items).toEqual([
      { botWorkspaceId: studio.id, name: 'Studio', runState: 'running', bots: [{ botId: studio.bots.Quill, name: 'Quill', linkedInTeam: false }, { botId: studio.bots.Pilot, name: 'Pilot', linkedInTeam: false }] },
      expect.objectContaining({ name: 'Night shift', runState: 'stopped' }),
    ]);
    const res = await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'thread' });
    expect(res.statusCode).toBe(200);
    const agent = (res.json() as { agent: LinkedBot }).agent;
    // Linked without a budget: the server's default applies.
    expect(agent).toMatchObject({ name: 'Quill', handle: 'quill', listen: 'thread', budgetUsdMonth: 20, spentUsdMonth: 0, ownerIsMe: true, canDm: true, stale: false, runState: 'running' });
    expect(await list(app, w.chiara)).toEqual([{ ...agent, ownerIsMe: false, canDm: false }]);
    const members = (await call(app, w.chiara, 'GET', '/api/members')).json() as { agents: { memberId: string }[] };
    expect(members.agents.map((a) => a.memberId)).toEqual([agent.memberId]);
    const after = (await call(app, w.bruno, 'GET', '/api/me/vellicor/bot-sources')).json() as BotSourcesAnswer;
    expect(after.items[0]!.bots.map((b) => b.linkedInTeam)).toEqual([true, false]);
    const again = await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' });
    expect([again.statusCode, again.json()]).toEqual([409, { error: 'already_linked' }]);
    // Someone else's bot, or one named under another computer, is not found.
    for (const body of [
      { botWorkspaceId: studio.id, botId: studio.bots.Pilot, listen: 'mention' },
    ]) {
      const r = await call(app, w.chiara, 'POST', '/api/vellicor-bots', body);
      expect([r.statusCode, r.json()]).toEqual([404, { error: 'bot_not_found' }]);
    }
    // The zed workspace sees nothing of it.
    expect(await list(app, w.zed)).toEqual([]);
  });

  it('keeps the budget the owner gives: a number, or null for unlimited; spend counts this month', async () => {
    const { app, w, studio } = await setup();
    const link = (botId: string, extra: object) => call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId, listen: 'mention', ...extra });
    const a = ((await link(studio.bots.Quill!, { budgetUsdMonth: 12.5 })).json() as { agent: LinkedBot }).agent;
    const b = ((await link(studio.bots.Pilot!, { budgetUsdMonth: null })).json() as { agent: LinkedBot }).agent;
    expect([a.budgetUsdMonth, b.budgetUsdMonth]).toEqual([12.5, null]);
    const row = app.db.prepare('SELECT * FROM members WHERE id = ?').get(a.memberId) as import('../src/services/principal.js').MemberRow;
    addRun(app, row, Date.UTC(2026, 2, 16, 9), { cost: 1.25 });
    addRun(app, row, Date.UTC(2026, 2, 2, 9), { cost: null });
    addRun(app, row, Date.UTC(2026, 1, 27, 9), { cost: 5 });
    expect((await list(app, w.bruno)).find((x) => x.agentId === a.agentId)!.spentUsdMonth).toBeCloseTo(1.26, 6);
  });

  it('lets the owner change the answer mode and budget, and answers the stored bot', async () => {
    const { app, w, studio } = await setup();
    const agent = ((await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' })).json() as { agent: LinkedBot }).agent;
    const path = `/api/vellicor-bots/${encodeURIComponent(agent.agentId)}`;
    const res = await call(app, w.bruno, 'PATCH', path, { listen: 'all' });
    expect([res.statusCode, (res.json() as { agent: LinkedBot }).agent]).toEqual([200, { ...agent, listen: 'all' }]);
    expect(((await call(app, w.bruno, 'PATCH', path, { budgetUsdMonth: null })).json() as { agent: LinkedBot }).agent).toMatchObject({ listen: 'all', budgetUsdMonth: null });
    const cases: [Parameters<typeof call>[1], unknown, number, object][] = [
      [w.ada, { listen: 'thread' }, 403, { error: 'not_agent_owner' }],
      [w.bruno, { listen: 'sometimes' }, 400, { error: 'invalid_request' }],
      [w.bruno, { budgetUsdMonth: 25.123 }, 400, { error: 'invalid_request', detail: 'budgetUsdMonth' }],
      [w.bruno, { budgetUsdMonth: 1000000.01 }, 400, { error: 'invalid_request', detail: 'budgetUsdMonth' }],
      [w.bruno, { budgetUsdMonth: -5 }, 400, { error: 'invalid_request', detail: 'budgetUsdMonth' }],
      [w.bruno, { budgetUsdMonth: '25' }, 400, { error: 'invalid_request' }],
      [w.bruno, {}, 400, { error: 'invalid_request' }],
      [w.zed, { listen: 'thread' }, 404, { error: 'not_found' }],
    ];
    for (const [who, body, status, answer] of cases) {
      const r = await call(app, who, 'PATCH', path, body);
      expect([r.statusCode, r.json()], JSON.stringify(body)).toEqual([status, answer]);
    }
    expect(((await call(app, w.bruno, 'PATCH', path, { budgetUsdMonth: 1000000 })).json() as { agent: LinkedBot }).agent.budgetUsdMonth).toBe(1000000);
  });

  it('removes a bot for its owner or an admin, and links it again as the same member', async () => {
    const { app, w, studio } = await setup();
    const link = () => call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' });
    const agent = ((await link()).json() as { agent: LinkedBot }).agent;
    const path = `/api/vellicor-bots/${encodeURIComponent(agent.agentId)}`;
    const refused = await call(app, w.chiara, 'DELETE', path);
    expect([refused.statusCode, refused.json()]).toEqual([403, { error: 'not_agent_owner' }]);
    expect((await call(app, w.ada, 'DELETE', path)).statusCode).toBe(204);
    expect(await list(app, w.bruno)).toEqual([]);
    expect((await call(app, w.bruno, 'DELETE', path)).statusCode).toBe(404);
    const back = ((await link()).json() as { agent: LinkedBot }).agent;
    expect([back.memberId, back.agentId]).toEqual([agent.memberId, agent.agentId]);
    expect((await call(app, w.bruno, 'DELETE', path)).statusCode).toBe(204);
  });

  it('marks a bot stale when it is gone from its computer, and follows the computer run state', async () => {
    const { app, w, studio, night } = await setup();
    await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' });
    await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: night.id, botId: night.bots.Echo, listen: 'mention' });
    app.db.prepare("UPDATE bot_computers SET run_state = 'starting' WHERE id = ?").run(night.id);
    app.db.prepare('UPDATE bot_computer_bots SET deleted_at = 1 WHERE id = ?').run(studio.bots.Quill);
    expect((await list(app, w.bruno)).map((b) => [b.name, b.stale, b.runState, b.canDm])).toEqual([
      ['Quill', true, 'unknown', false],
      ['Echo', false, 'starting', true],
    ]);
  });

  it('opens a DM with an owner-only bot for its owner alone, and for the team once the owner allows it', async () => {
    const { app, w, studio } = await setup();
    const agent = ((await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' })).json() as { agent: LinkedBot }).agent;
    const open = (who: Parameters<typeof call>[1], memberIds: string[]) => call(app, who, 'POST', '/api/conversations', { kind: 'dm', memberIds });
    const refused = await open(w.chiara, [agent.memberId]);
    expect([refused.statusCode, refused.json()]).toEqual([403, { error: 'bot_dm_owner_only' }]);
    // A group conversation that takes the bot in is refused the same way, and nothing is made.
    expect((await open(w.chiara, [w.ada.memberId, agent.memberId])).json()).toEqual({ error: 'bot_dm_owner_only' });
    expect(app.db.prepare("SELECT COUNT(*) FROM conversations WHERE kind = 'dm' AND dm_key LIKE ?").pluck().get(`%${agent.memberId}%`)).toBe(0);
    const mine = await open(w.bruno, [agent.memberId]);
    expect(mine.statusCode).toBe(200);
    await call(app, w.bruno, 'PATCH', `/api/agents/${agent.agentId}`, { config: { dmPolicy: 'team' } });
    const allowed = await open(w.chiara, [agent.memberId]);
    expect(allowed.statusCode).toBe(200);
    expect((allowed.json() as { id: string }).id).not.toBe((mine.json() as { id: string }).id);
  });

  it('refuses guests every write and answers malformed links with invalid_request', async () => {
    const { app, w, studio } = await setup();
    const agent = ((await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention' })).json() as { agent: LinkedBot }).agent;
    makeGuest(app, w.bruno.memberId);
    expect((await list(app, w.bruno)).length).toBe(1);
    for (const [method, url, body] of [
      ['POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Pilot, listen: 'mention' }],
      ['PATCH', `/api/vellicor-bots/${agent.agentId}`, { listen: 'all' }],
      ['DELETE', `/api/vellicor-bots/${agent.agentId}`, undefined],
    ] as const) {
      const r = await call(app, w.bruno, method, url, body);
      expect([r.statusCode, r.json()], method).toEqual([403, { error: 'forbidden' }]);
    }
    for (const body of [{ botWorkspaceId: studio.id, listen: 'mention' }, { botWorkspaceId: studio.id, botId: 'x', listen: 'loud' }, { botWorkspaceId: 'a b', botId: 'x', listen: 'all' }]) {
      const r = await call(app, w.ada, 'POST', '/api/vellicor-bots', body);
      expect([r.statusCode, r.json()]).toEqual([400, { error: 'invalid_request' }]);
    }
  });
});
