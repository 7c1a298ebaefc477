import { describe, expect, it } from 'vitest';
import type { OrgAnswer } from '@tidewren/protocol/src/api.js';
import { call, testApp, world } from './helper.js';
import { addAgent, makeGuest } from './work-fixtures.js';

describe('org chart assignments', () => {
  it('lets an admin set and clear a manager, and keeps the lines a tree', async () => {
    const app = await testApp();
    const w = await world(app);
    const bot = addAgent(app, w.workspaceId, 'scout');
    const assign = (who: typeof w.ada, memberId: string, reportsTo: string | null) => call(app, who, 'POST', '/api/org/assign', { memberId, reportsTo });
    expect((await assign(w.ada, w.bruno.memberId, w.ada.memberId)).statusCode).toBe(204);
    expect((await assign(w.ada, w.chiara.memberId, w.bruno.memberId)).statusCode).toBe(204);
    expect((await assign(w.ada, bot.id, w.chiara.memberId)).statusCode).toBe(204);
    const lines = async () =>
      Object.fromEntries(((await call(app, w.bruno, 'GET', '/api/org')).json() as OrgAnswer).nodes.map((n) => [n.handle, n.reportsTo]));
    expect(await lines()).toEqual({ ada: null, bruno: w.ada.memberId, chiara: w.bruno.memberId, scout: w.chiara.memberId });
    // Ada under anyone below her, or anyone under themselves, would close a loop.
    for (const [memberId, reportsTo] of [
      [w.ada.memberId, bot.id],
      [w.ada.memberId, w.chiara.memberId],
      [w.bruno.memberId, w.bruno.memberId],
    ] as const) {
      const r = await assign(w.ada, memberId, reportsTo);
      expect([r.statusCode, r.json()]).toEqual([400, { error: 'validation', detail: 'reportsTo' }]);
    }
    expect((await assign(w.ada, w.chiara.memberId, null)).statusCode).toBe(204);
    expect((await lines()).chiara).toBeNull();
    // Moving a member sideways is fine even when the old chain already loops (written elsewhere).
    app.db.prepare('UPDATE members SET reports_to = ? WHERE id = ?').run(bot.id, w.chiara.memberId);
    expect((await assign(w.ada, w.bruno.memberId, w.chiara.memberId)).statusCode).toBe(204);
  });

  it('refuses non-admins, other workspaces and malformed bodies', async () => {
    const app = await testApp();
    const w = await world(app);
    makeGuest(app, w.chiara.memberId);
    const cases: [typeof w.ada, unknown, number, object][] = [
      [w.bruno, { memberId: w.chiara.memberId, reportsTo: w.bruno.memberId }, 403, { error: 'not_admin' }],
      [w.chiara, { memberId: w.chiara.memberId, reportsTo: null }, 403, { error: 'not_admin' }],
      [w.ada, { memberId: w.zed.memberId, reportsTo: null }, 404, { error: 'not_found' }],
      [w.ada, { memberId: w.bruno.memberId, reportsTo: w.zed.memberId }, 404, { error: 'not_found' }],
      [w.zed, { memberId: w.bruno.memberId, reportsTo: null }, 404, { error: 'not_found' }],
      [w.ada, { memberId: w.bruno.memberId }, 400, { error: 'validation', detail: 'reportsTo' }],
      [w.ada, { memberId: 7, reportsTo: null }, 400, { error: 'validation', detail: 'memberId' }],
    ];
    for (const [who, body, status, answer] of cases) {
      const r = await call(app, who, 'POST', '/api/org/assign', body);
      expect([r.statusCode, r.json()], JSON.stringify(body)).toEqual([status, answer]);
    }
  });
});
