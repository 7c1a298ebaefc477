import { describe, expect, it } from 'vitest';
import type { AnalyticsAnswer } from '@tidewren/protocol/src/agents.js';
import type { NeedsYouAnswer } from '@tidewren/protocol/src/approvals.js';
import { call, testApp, world } from './helper.js';
import { addAgent } from './work-fixtures.js';

const NOW = Date.UTC(2026, 2, 16, 12);
const DAY = 86400_000;
const BOARD_TABLES = ['task_activity', 'task_comments', 'task_assignees', 'task_labels', 'task_links', 'task_artifacts', 'tasks'];

async function setup() {
  const app = await testApp({ clock: () => NOW });
  const w = await world(app);
  const scout = addAgent(app, w.workspaceId, 'scout');
  return { app, w, scout };
}

const hasBoard = async () => {
  const app = await testApp();
  return Boolean(app.db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tasks'").get());
};

describe('analytics and the inbox without a task board', () => {
  it('answer zeros when the board tables are absent', async () => {
    const { app, w, scout } = await setup();
    app.db.pragma('foreign_keys = OFF');
    for (const t of BOARD_TABLES) app.db.exec(`DROP TABLE IF EXISTS ${t}`);
    const res = (await call(app, w.ada, 'GET', '/api/analytics?days=7')).json() as AnalyticsAnswer;
    expect(res.totals).toMatchObject({ tasksCompleted: 0, tasksCompletedByHumans: 0, openTasks: 0 });
    expect(res.agents.map((a) => [a.id, a.tasksCompleted, a.tasksOpen, a.taskComments])).toEqual([[scout.agent_id, 0, { backlog: 0, in_progress: 0, review: 0 }, 0]]);
    expect((await call(app, w.ada, 'GET', '/api/needs-you')).statusCode).toBe(200);
  });
});

describe.skipIf(!(await hasBoard()))('analytics and the inbox read the task board', () => {
  it('credit done tasks to their agent assignee by day, count open work and comments, and ask for reviews', async () => {
    const { app, w, scout } = await setup();
    const task = app.db.prepare(
      `INSERT INTO tasks (id, workspace_id, title, status, position, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)`,
    );
    const assign = app.db.prepare('INSERT INTO task_assignees (task_id, member_id, created_at) VALUES (?, ?, ?)');
    const moved = app.db.prepare(
      "INSERT INTO task_activity (id, task_id, kind, payload_json, actor_member_id, created_at) VALUES (?, ?, 'status_changed', ?, ?, ?)",
    );
    task.run('task_a', w.workspaceId, 'Summarise the logs', 'done', w.bruno.memberId, NOW - 5 * DAY, NOW - DAY);
    assign.run('task_a', scout.id, NOW - 5 * DAY);
    moved.run('ta_1', 'task_a', JSON.stringify({ from: 'review', to: 'done' }), w.ada.memberId, NOW - DAY);
    task.run('task_b', w.workspaceId, 'Fix the header', 'done', w.bruno.memberId, NOW - 5 * DAY, NOW - 2 * DAY);
    assign.run('task_b', w.bruno.memberId, NOW - 5 * DAY);
    moved.run('ta_2', 'task_b', JSON.stringify({ from: 'in_progress', to: 'done' }), w.bruno.memberId, NOW - 2 * DAY);
    task.run('task_c', w.workspaceId, 'Draft the notes', 'review', w.bruno.memberId, NOW - 3 * DAY, NOW - 3600_000);
    assign.run('task_c', scout.id, NOW - 3 * DAY);
    task.run('task_d', w.workspaceId, 'Old done', 'done', w.bruno.memberId, NOW - 40 * DAY, NOW - 40 * DAY);
    assign.run('task_d', scout.id, NOW - 40 * DAY);
    task.run('task_e', w.workspaceId, 'Plan the launch', 'backlog', w.ada.memberId, NOW - DAY, NOW - DAY);
    assign.run('task_e', scout.id, NOW - DAY);
    app.db.prepare("INSERT INTO task_comments (id, task_id, member_id, body_md, created_at) VALUES ('tc_1', 'task_c', ?, 'Ready', ?)").run(scout.id, NOW - 3600_000);

    const week = (await call(app, w.ada, 'GET', '/api/analytics?days=7')).json() as AnalyticsAnswer;
    expect(week.totals).toMatchObject({ tasksCompleted: 1, tasksCompletedByHumans: 1, openTasks: 2 });
    expect(week.series.find((d) => d.date === '2026-03-15')!.byAgent).toEqual({ [scout.agent_id!]: 1 });
    expect(week.agents[0]).toMatchObject({ tasksCompleted: 1, tasksOpen: { backlog: 1, in_progress: 0, review: 1 }, taskComments: 1 });
    expect(week.recentCompletions).toEqual([
      { taskId: 'task_a', title: 'Summarise the logs', byHandle: 'scout', byKind: 'agent', ts: new Date(NOW - DAY).toISOString() },
      { taskId: 'task_b', title: 'Fix the header', byHandle: 'bruno', byKind: 'user', ts: new Date(NOW - 2 * DAY).toISOString() },
    ]);
    expect(((await call(app, w.ada, 'GET', '/api/analytics?days=90')).json() as AnalyticsAnswer).totals.tasksCompleted).toBe(2);

    const inbox = ((await call(app, w.bruno, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items;
    expect(inbox).toEqual([expect.objectContaining({ kind: 'task_review', priority: 'normal', targetId: 'task_c', link: '/board?task=task_c', actions: ['open', 'preview'] })]);
    expect(((await call(app, w.chiara, 'GET', '/api/needs-you')).json() as NeedsYouAnswer).items).toEqual([]);
  });
});
