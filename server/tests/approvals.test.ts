import { describe, expect, it } from 'vitest';
import type { ApprovalsAnswer, NeedsYouAnswer } from '@tidewren/protocol/src/approvals.js';
import { requestApproval } from '../src/services/approvals.js';
import { call, testApp, world } from './helper.js';
import { addAgent, addRun, makeGuest, recordEvents } from './work-fixtures.js';

const T0 = Date.UTC(2026, 2, 16, 12, 0, 0);

async function setup() {
  let now = T0;
  const app = await testApp({ clock: () => now });
  const w = await world(app);
  const scout = addAgent(app, w.workspaceId, 'scout');
  return { app, w, scout, advance: (ms: number) => (now += ms) };
}

describe('approvals', () => {
  it('lists pending requests of the workspace and announces a new one', async () => {
    const { app, w, scout } = await setup();
    const events = recordEvents(app);
    const a = requestApproval(app, scout, { scope: 'calendar', action: 'Move the retro', payload: { to: 'Thursday' }, expiresInMs: 3600_000 });
    expect(a.id).toMatch(/^ap_[a-z0-9]{12,28}$/);
    expect(events).toEqual([expect.objectContaining({ type: 'approval.new', approval: a, _audience: { workspaceId: w.workspaceId } })]);
    const list = (await call(app, w.bruno, 'GET', '/api/approvals')).json() as ApprovalsAnswer;
    expect(list.approvals).toEqual([
      { id: a.id, agentId: scout.agent_id, scope: 'calendar', action: 'Move the retro', payloadJson: { to: 'Thursday' }, createdAt: new Date(T0).toISOString(), expiresAt: new Date(T0 + 3600_000).toISOString() },
    ]);
    // Another workspace sees none of it, and cannot decide it.
    expect(((await call(app, w.zed, 'GET', '/api/approvals')).json() as ApprovalsAnswer).approvals).toEqual([]);
    const foreign = await call(app, w.zed, 'POST', `/api/approvals/${a.id}`, { decision: 'deny' });
    expect([foreign.statusCode, foreign.json()]).toEqual([404, { error: 'not_found' }]);
  });

  it('decides with a trimmed note, once, and tells the workspace', async () => {
    const { app, w, scout } = await setup();
    const a = requestApproval(app, scout, { scope: 'docs', action: 'Fix the links' });
    const events = recordEvents(app);
    const res = await call(app, w.bruno, 'POST', `/api/approvals/${a.id}`, { decision: 'approve', note: '  go ahead  ' });
    expect(res.statusCode).toBe(200);
    expect(res.json()).toMatchObject({ id: a.id, status: 'approved', note: 'go ahead' });
    expect(events).toEqual([
      expect.objectContaining({ type: 'approval.decided', approvalId: a.id, agentId: scout.agent_id, status: 'approved', note: 'go ahead', decidedBy: w.bruno.memberId }),
    ]);
    expect(((await call(app, w.ada, 'GET', '/api/approvals')).json() as ApprovalsAnswer).approvals).toEqual([]);
    const again = await call(app, w.ada, 'POST', `/api/approvals/${a.id}`, { decision: 'deny' });
    expect([again.statusCode, again.json()]).toEqual([409, { error: 'approval_decided' }]);
    // The approved action counts as applied by the agent.
    expect(app.db.prepare('SELECT COUNT(*) FROM agent_actions WHERE agent_member_id = ?').pluck().get(scout.id)).toBe(1);
    // A blank note is no note.
    const b = requestApproval(app, scout, { scope: 'docs', action: 'Rename the page' });
    expect((await call(app, w.bruno, 'POST', `/api/approvals/${b.id}`, { decision: 'deny', note: '   ' })).json()).toMatchObject({ status: 'denied', note: null });
  });

  it.each([
    ['github', 'Store the API key for the deploy'],
    ['keys', 'Access-Key rotation'],
    ['ml', 'tokenizer tuning'],
    ['vault', 'Read the SECRET'],
    ['login', 'Reset the passphrase'],
  ])('never approves a request about credentials (%s: %s), but denies it', async (scope, action) => {
    const { app, w, scout } = await setup();
    const a = requestApproval(app, scout, { scope, action });
    const res = await call(app, w.ada, 'POST', `/api/approvals/${a.id}`, { decision: 'approve' });
    expect([res.statusCode, res.json()]).toEqual([403, { error: 'secret_scope_deny_only' }]);
    expect((await call(app, w.ada, 'POST', `/api/approvals/${a.id}`, { decision: 'deny', note: 'Use bot workspaces' })).statusCode).toBe(200);
  });

  it('lets expired requests drop out as expired', async () => {
    const { app, w, scout, advance } = await setup();
    const soon = requestApproval(app, scout, { scope: 'docs', action: 'Publish', expiresInMs: 60_000 });
    const later = requestApproval(app, scout, { scope: 'docs', action: 'Archive', expiresInMs: 600_000 });
    advance(60_000);
    const events = recordEvents(app);
    const res = await call(app, w.bruno, 'POST', `/api/approvals/${soon.id}`, { decision: 'approve' });
    expect([res.statusCode, res.json()]).toEqual([409, { error: 'approval_expired' }]);
    expect(events).toEqual([expect.objectContaining({ type: 'approval.decided', approvalId: soon.id, status: 'expired', decidedBy: null })]);
    expect(((await call(app, w.bruno, 'GET', '/api/approvals')).json() as ApprovalsAnswer).approvals.map((a) => a.id)).toEqual([later.id]);
  });

  it('refuses guests, malformed decisions and overlong notes', async () => {
    const { app, w, scout } = await setup();
    const a = requestApproval(app, scout, { scope: 'docs', action: 'Publish' });
    makeGuest(app, w.chiara.memberId);
    expect((await call(app, w.chiara, 'GET', '/api/approvals')).statusCode).toBe(200);
    const cases: [typeof w.ada, unknown, number, object][] = [
      [w.chiara, { decision: 'deny' }, 403, { error: 'guest_read_only' }],
      [w.bruno, { decision: 'maybe' }, 400, { error: 'validation', detail: 'decision' }],
      [w.bruno, {}, 400, { error: 'validation', detail: 'decision' }],
      [w.bruno, { decision: 'deny', note: 5 }, 400, { error: 'validation', detail: 'note' }],
      [w.bruno, { decision: 'deny', note: 'x'.repeat(2001) }, 400, { error: 'validation', detail: 'note' }],
    ];
    for (const [who, body, status, answer] of cases) {
      const res = await call(app, who, 'POST', `/api/approvals/${a.id}`, body);
      expect([res.statusCode, res.json()], JSON.stringify(body)).toEqual([status, answer]);
    }
    expect((await call(app, null, 'GET', '/api/approvals')).statusCode).toBe(401);
  });
});

describe('the "Needs you" inbox', () => {
  it('gathers approvals, failed runs and budget warnings by priority, with actions for who may decide', async () => {
    const { app, w, scout, advance } = await setup();
    const secret = requestApproval(app, scout, { scope: 'github', action: 'Store the API key for the deploy' });
    advance(1000);
    const urgent = requestApproval(app, scout, { scope: 'release', action: 'Publish the notes', expiresInMs: 30 * 60_000 });
    addRun(app, scout, T0 - 3600_000, { status: 'ok' });
    const failed = addRun(app, scout, T0 - 600_000, { status: 'failed', error: 'The model did not answer in time.' });
    const items = ((await call(app, w.bruno, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items;
    expect(items.map((i) => [i.kind, i.priority, i.targetId])).toEqual([
      ['approval', 'critical', urgent.id],
      ['approval', 'high', secret.id],
      ['verification_failed', 'high', failed],
    ]);
    const [u, s, f] = items as [NeedsYouAnswer['items'][number], NeedsYouAnswer['items'][number], NeedsYouAnswer['items'][number]];
    expect(u).toMatchObject({ actions: ['open', 'approve', 'deny'], link: `/approvals?request=${urgent.id}` });
    // A secret-scoped request is only opened from the inbox (its link is the approvals page) and never offers approve.
    expect(s).toMatchObject({ actions: ['open', 'deny'], link: '/approvals' });
    expect(f).toMatchObject({ detail: 'The model did not answer in time.', link: `/agents/${scout.agent_id}`, actions: ['open'] });
    for (const i of items) expect(i.link).toMatch(/^\/(?!\/)/);

    // Guests see the same items without decisions; a later successful run clears the failure.
    makeGuest(app, w.chiara.memberId);
    const guestItems = ((await call(app, w.chiara, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items;
    expect(guestItems.filter((i) => i.kind === 'approval').map((i) => i.actions)).toEqual([['open'], ['open']]);
    addRun(app, scout, T0 - 60_000, { status: 'ok' });
    await call(app, w.bruno, 'POST', `/api/approvals/${urgent.id}`, { decision: 'deny' });
    const after = ((await call(app, w.bruno, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items;
    expect(after.map((i) => i.targetId)).toEqual([secret.id]);
    expect(((await call(app, w.zed, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items).toEqual([]);
  });

  it('warns an admin when the team nears its monthly agent budget', async () => {
    const { app, w, scout } = await setup();
    app.db.prepare('UPDATE workspaces SET budget_usd_month = 10 WHERE id = ?').run(w.workspaceId);
    addRun(app, scout, T0 - 3600_000, { cost: 8.5 });
    const of = async (who: typeof w.ada) => ((await call(app, who, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items.filter((i) => i.kind === 'budget');
    expect(await of(w.ada)).toEqual([expect.objectContaining({ priority: 'high', link: '/analytics', detail: '$8.50 of $10.00 used this month by the team\'s agents.' })]);
    expect(await of(w.bruno)).toEqual([]);
    addRun(app, scout, T0 - 1800_000, { cost: 2 });
    expect((await of(w.ada)).map((i) => i.priority)).toEqual(['critical']);
  });
});
