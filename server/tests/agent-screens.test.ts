import { describe, expect, it } from 'vitest';
import type { AgentDetail, AgentRunsPage, AgentsAnswer, AnalyticsAnswer, LinkedBot } from '@tidewren/protocol/src/agents.js';
import { requestApproval } from '../src/services/approvals.js';
import type { MemberRow } from '../src/services/principal.js';
import { call, channel, testApp, world } from './helper.js';
import { addAgent, addComputer, addRun, makeGuest } from './work-fixtures.js';

const NOW = Date.UTC(2026, 2, 16, 12);
const DAY = 86400_000;

async function setup() {
  const app = await testApp({ clock: () => NOW });
  const w = await world(app);
  const scout = addAgent(app, w.workspaceId, 'scout');
  return { app, w, scout };
}

async function linkQuill(app: Awaited<ReturnType<typeof setup>>['app'], w: Awaited<ReturnType<typeof setup>>['w']) {
  const studio = addComputer(app, w.bruno.user.id, 'Studio', ['Quill']);
  const agent = ((await call(app, w.bruno, 'POST', '/api/vellicor-bots', { botWorkspaceId: studio.id, botId: studio.bots.Quill, listen: 'mention', budgetUsdMonth: 10 })).json() as { agent: LinkedBot }).agent;
  return { agent, row: app.db.prepare('SELECT * FROM members WHERE id = ?').get(agent.memberId) as MemberRow };
}

describe('agent pages', () => {
  it('lists the agents and shows one with its brief, channels and newest runs, paged by cursor', async () => {
    const { app, w, scout } = await setup();
    const cid = await channel(app, w.ada, 'research');
    await call(app, w.ada, 'POST', `/api/conversations/${cid}/members`, { memberIds: [scout.id] });
    for (let i = 0; i < 55; i++) addRun(app, scout, NOW - (i + 1) * 60_000, { status: i === 0 ? 'failed' : 'ok', error: i === 0 ? 'Timed out.' : null, trace: ['a', 'b'], durationMs: 4200 });
    const agents = (await call(app, w.chiara, 'GET', '/api/agents')).json() as AgentsAnswer;
    expect(agents.agents).toEqual([{ id: scout.agent_id, memberId: scout.id, name: 'Scout', handle: 'scout', avatarColor: '#336699', status: 'active', title: null, linked: false }]);
    const detail = (await call(app, w.chiara, 'GET', `/api/agents/${scout.agent_id}`)).json() as AgentDetail;
    expect(detail.agent).toEqual({ id: scout.agent_id, memberId: scout.id, name: 'Scout', handle: 'scout', status: 'active', avatarColor: '#336699', brief: 'scout helps the team.', configJson: {} });
    expect(detail.channels).toEqual([{ id: cid, name: 'research' }]);
    expect(detail.recentRuns).toHaveLength(50);
    expect(detail.recentRuns[0]).toEqual({ id: expect.any(String), status: 'failed', trigger: 'mention', errorText: 'Timed out.', traceJson: ['a', 'b'], summary: null, startedAt: new Date(NOW - 60_000).toISOString(), durationSec: 4.2 });
    const rest = (await call(app, w.chiara, 'GET', `/api/agents/${scout.agent_id}/runs?cursor=${encodeURIComponent(detail.recentRunsNextCursor!)}`)).json() as AgentRunsPage;
    expect(rest.runs).toHaveLength(5);
    expect(rest.nextCursor).toBeNull();
    const ids = [...detail.recentRuns, ...rest.runs].map((r) => r.startedAt);
    expect(ids).toEqual([...ids].sort().reverse());
    expect(new Set(ids).size).toBe(55);
    for (const [url, status] of [
      [`/api/agents/${scout.agent_id}/runs?cursor=garbage`, 400],
      ['/api/agents/a_unknown', 404],
    ] as const) expect((await call(app, w.chiara, 'GET', url)).statusCode).toBe(status);
    expect((await call(app, w.zed, 'GET', `/api/agents/${scout.agent_id}`)).statusCode).toBe(404);
  });

  it('changes a linked bot policy for its owner only, keeping the other keys, and validates both keys', async () => {
    const { app, w } = await setup();
    const { agent } = await linkQuill(app, w);
    const path = `/api/agents/${agent.agentId}`;
    const ok = await call(app, w.bruno, 'PATCH', path, { config: { chainPauseAt: 0 } });
    expect(ok.statusCode).toBe(200);
    await call(app, w.bruno, 'PATCH', path, { config: { dmPolicy: 'team' } });
    expect(((await call(app, w.chiara, 'GET', path)).json() as AgentDetail).agent.configJson).toEqual({ chainPauseAt: 0, dmPolicy: 'team' });
    // With the team policy, teammates may open a conversation with the bot.
    expect(((await call(app, w.chiara, 'GET', '/api/vellicor-bots')).json() as { items: LinkedBot[] }).items[0]!.canDm).toBe(true);
    const cases: [Parameters<typeof call>[1], unknown, number, object][] = [
      [w.ada, { config: { chainPauseAt: 5 } }, 403, { error: 'not_agent_owner' }],
      [w.bruno, { config: { chainPauseAt: 10001 } }, 400, { error: 'validation', detail: 'config' }],
      [w.bruno, { config: { chainPauseAt: 2.5 } }, 400, { error: 'validation', detail: 'config' }],
      [w.bruno, { config: { chainPauseAt: -1 } }, 400, { error: 'validation', detail: 'config' }],
      [w.bruno, { config: { dmPolicy: 'everyone' } }, 400, { error: 'validation', detail: 'config' }],
      [w.bruno, { config: { model: 'x' } }, 400, { error: 'validation', detail: 'config' }],
      [w.bruno, { config: {} }, 400, { error: 'validation', detail: 'config' }],
      [w.zed, { config: { chainPauseAt: 5 } }, 404, { error: 'not_found' }],
    ];
    for (const [who, body, status, answer] of cases) {
      const r = await call(app, who, 'PATCH', path, body);
      expect([r.statusCode, r.json()], JSON.stringify(body)).toEqual([status, answer]);
    }
    expect((await call(app, w.bruno, 'PATCH', path, { config: { chainPauseAt: 10000 } })).statusCode).toBe(200);
  });

  it('leaves a team agent of no one to the admins, and refuses guests', async () => {
    const { app, w, scout } = await setup();
    const path = `/api/agents/${scout.agent_id}`;
    expect((await call(app, w.bruno, 'PATCH', path, { config: { dmPolicy: 'team' } })).json()).toEqual({ error: 'not_admin' });
    expect((await call(app, w.ada, 'PATCH', path, { brief: '  Finds sources.  ' })).json()).toMatchObject({ agent: { brief: 'Finds sources.' } });
    makeGuest(app, w.chiara.memberId);
    expect((await call(app, w.chiara, 'PATCH', path, { config: { dmPolicy: 'team' } })).json()).toEqual({ error: 'forbidden' });
  });
});

describe('analytics', () => {
  it('counts runs, failures, actions, messages, approvals and spend per agent over the range', async () => {
    const { app, w, scout } = await setup();
    const { agent: quill, row: quillRow } = await linkQuill(app, w);
    addRun(app, scout, NOW - 1 * DAY, { trigger: 'mention', cost: 1 });
    addRun(app, scout, NOW - 2 * DAY, { trigger: 'schedule', status: 'failed', cost: null });
    addRun(app, scout, NOW - 20 * DAY, { trigger: 'schedule', cost: 3 }); // the previous month, inside 30 days
    addRun(app, scout, NOW - 60 * DAY, { trigger: 'dm', cost: 2 });
    addRun(app, quillRow, NOW - 3600_000, { cost: 8.5 });
    requestApproval(app, scout, { scope: 'docs', action: 'Publish' });
    const a = requestApproval(app, scout, { scope: 'docs', action: 'Archive' });
    await call(app, w.ada, 'POST', `/api/approvals/${a.id}`, { decision: 'approve' });

    const get = async (days: number) => (await call(app, w.chiara, 'GET', `/api/analytics?days=${days}`)).json() as AnalyticsAnswer;
    const week = await get(7);
    expect(week.series.map((d) => d.date)).toEqual(['2026-03-10', '2026-03-11', '2026-03-12', '2026-03-13', '2026-03-14', '2026-03-15', '2026-03-16']);
    expect(week.totals).toMatchObject({ runs: 3, failedRuns: 1, actionsApplied: 1, costUsdMonth: 9.51, costUsdRange: 9.51 });
    const s = week.agents.find((x) => x.id === scout.agent_id)!;
    expect(s).toMatchObject({ runs: { total: 2, failed: 1, byTrigger: { mention: 1, schedule: 1 } }, actionsApplied: 1, approvalsPending: 1, costUsdMonth: 1.01, budgetUsdMonth: null, pauseReason: null });
    expect(s.lastActiveAt).toBe(new Date(NOW).toISOString());
    expect(week.agents.find((x) => x.id === quill.agentId)).toMatchObject({ costUsdMonth: 8.5, budgetUsdMonth: 10, pauseReason: null, lastActiveAt: new Date(NOW - 3600_000).toISOString() });

    const month = await get(30);
    expect(month.series).toHaveLength(30);
    expect(month.totals).toMatchObject({ runs: 4, costUsdMonth: 9.51, costUsdRange: 12.51 });
    expect((await get(90)).totals.runs).toBe(5);
    expect((await call(app, w.chiara, 'GET', '/api/analytics')).json()).toMatchObject({ days: 30 });

    // Over budget: paused by its budget.
    addRun(app, quillRow, NOW - 1800_000, { cost: 2 });
    expect((await get(7)).agents.find((x) => x.id === quill.agentId)!.pauseReason).toBe('budget');
  });

  it('counts the messages an agent wrote in the range', async () => {
    const { app, w, scout } = await setup();
    const cid = await channel(app, w.ada, 'research');
    app.db.prepare('INSERT INTO conversation_members (conversation_id, member_id, joined_at) VALUES (?, ?, ?)').run(cid, scout.id, NOW);
    const { postMessage } = await import('../src/services/messages.js');
    const conv = app.db.prepare('SELECT * FROM conversations WHERE id = ?').get(cid) as import('../src/services/access.js').ConversationRow;
    postMessage(app, scout, conv, { bodyMd: 'hello', parentId: null, attachments: [], clientMessageId: null, at: NOW - 3 * DAY, quiet: true });
    postMessage(app, scout, conv, { bodyMd: 'old', parentId: null, attachments: [], clientMessageId: null, at: NOW - 10 * DAY, quiet: true });
    const week = (await call(app, w.ada, 'GET', '/api/analytics?days=7')).json() as AnalyticsAnswer;
    expect(week.agents[0]).toMatchObject({ messages: 1, lastActiveAt: new Date(NOW - 3 * DAY).toISOString() });
  });

  it('answers zeros for the board figures of an empty board, and refuses other ranges and outsiders', async () => {
    const { app, w } = await setup();
    const res = (await call(app, w.ada, 'GET', '/api/analytics?days=7')).json() as AnalyticsAnswer;
    expect(res.totals).toMatchObject({ tasksCompleted: 0, tasksCompletedByHumans: 0, openTasks: 0 });
    expect(res.recentCompletions).toEqual([]);
    expect(res.series.every((d) => Object.keys(d.byAgent).length === 0)).toBe(true);
    for (const q of ['days=14', 'days=abc', 'days=']) {
      const r = await call(app, w.ada, 'GET', `/api/analytics?${q}`);
      expect([r.statusCode, r.json()], q).toEqual([400, { error: 'validation', detail: 'days' }]);
    }
    expect((await call(app, null, 'GET', '/api/analytics')).statusCode).toBe(401);
    expect(((await call(app, w.zed, 'GET', '/api/analytics')).json() as AnalyticsAnswer).agents).toEqual([]);
  });
});
