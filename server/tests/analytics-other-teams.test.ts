import { describe, expect, it } from 'vitest';
import type { AnalyticsAnswer } from '@tidewren/protocol/src/agents.js';
import { call, testApp, world } from './helper.js';
import { fillTeam, SMALL_TEAM } from './team-fixture.js';

const NOW = Date.UTC(2026, 2, 16, 12);

describe('analytics beside other teams', () => {
  it('answers the same for a team whatever other teams hold', async () => {
    const app = await testApp({ clock: () => NOW });
    const w = await world(app);
    const agents = fillTeam(app, w.workspaceId, [w.ada.memberId, w.bruno.memberId, w.chiara.memberId], SMALL_TEAM, NOW);
    const answers = async () => {
      const out: AnalyticsAnswer[] = [];
      for (const days of [7, 30, 90]) out.push((await call(app, w.ada, 'GET', `/api/analytics?days=${days}`)).json() as AnalyticsAnswer);
      return out;
    };
    const alone = await answers();
    // The fixture gave the team something to count in every figure, so an answer that took other teams' rows would differ.
    const month = alone[1]!;
    expect(month.agents).toHaveLength(agents.length);
    expect(month.totals.runs).toBeGreaterThan(0);
    expect(month.agents.some((a) => a.messages > 0 && a.taskComments > 0)).toBe(true);
    expect(alone[2]!.totals.tasksCompleted + alone[2]!.totals.tasksCompletedByHumans).toBeGreaterThan(0);

    // Zed's team: three times as much of the same work over the same days.
    const zed = app.db.prepare('SELECT id, workspace_id FROM members WHERE user_id = ?').get(w.zed.user.id) as { id: string; workspace_id: string };
    fillTeam(app, zed.workspace_id, [zed.id], { ...SMALL_TEAM, messages: 180, runs: 120, actions: 60, approvals: 18, tasks: 72 }, NOW);
    expect(await answers()).toEqual(alone);
    expect(((await call(app, w.zed, 'GET', '/api/analytics?days=30')).json() as AnalyticsAnswer).agents).toHaveLength(agents.length);
  });
});
