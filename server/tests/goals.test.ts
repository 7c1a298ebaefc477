import { describe, expect, it } from 'vitest';
import type { Goal, GoalPage, Task, TaskPage } from '@tidewren/protocol/src/tasks.js';
import { call, testApp, world } from './helper.js';
import { guest, newTask, recordEvents } from './tasks-helper.js';

const T0 = Date.parse('2026-03-02T09:00:00.000Z');
const DAY = 86_400_000;

async function goalsApp() {
  let now = T0;
  const app = await testApp({ clock: () => now });
  const w = await world(app);
  return { app, w, tick: (ms = 1000) => (now += ms) };
}

async function newGoal(app: Awaited<ReturnType<typeof goalsApp>>['app'], who: Parameters<typeof call>[1], body: Record<string, unknown>): Promise<Goal> {
  const res = await call(app, who, 'POST', '/api/goals', body);
  if (res.statusCode !== 201) throw new Error(`goal: ${res.statusCode} ${res.body}`);
  return (res.json() as { goal: Goal }).goal;
}

describe('goals', () => {
  it('creates goals and projects, newest first, with task counts the page can also read off the tasks', async () => {
    const { app, w, tick } = await goalsApp();
    const events = recordEvents(app);
    const project = await newGoal(app, w.ada, { title: ' Spring launch ', kind: 'project', status: 'in_progress' });
    tick();
    const goal = await newGoal(app, w.bruno, { title: 'Ship the landing page', bodyMd: '  Ten seconds to understand.  ', kind: 'goal', status: 'in_progress', parentGoalId: project.id });
    expect(project).toMatchObject({ title: 'Spring launch', kind: 'project', status: 'in_progress', parentGoalId: null, bodyMd: null, taskCounts: { total: 0, done: 0 } });
    expect(goal).toMatchObject({ bodyMd: 'Ten seconds to understand.', parentGoalId: project.id });
    expect(goal.id).toMatch(/^goal_[a-z0-9]{12,28}$/);
    expect(events.map((e) => [e.event, e.audience])).toEqual([
      [{ type: 'goal.new', goal: project }, { workspaceId: w.workspaceId }],
      [{ type: 'goal.new', goal }, { workspaceId: w.workspaceId }],
    ]);
    const card = await newTask(app, w.ada, { title: 'hero', status: 'in_progress', goalId: goal.id });
    const sub = await newTask(app, w.ada, { title: 'copy', parentId: card.id });
    expect(sub.goalId).toBe(goal.id);
    await newTask(app, w.ada, { title: 'done one', status: 'done', goalId: goal.id });
    await newTask(app, w.ada, { title: 'elsewhere', status: 'done' });
    const goals = ((await call(app, w.chiara, 'GET', '/api/goals')).json() as GoalPage).goals;
    expect(goals.map((g) => [g.title, g.taskCounts])).toEqual([
      ['Ship the landing page', { total: 3, done: 1 }],
      ['Spring launch', { total: 0, done: 0 }],
    ]);
    const tasks = ((await call(app, w.chiara, 'GET', '/api/tasks')).json() as TaskPage).tasks.filter((t: Task) => t.goalId === goal.id);
    expect({ total: tasks.length, done: tasks.filter((t) => t.status === 'done').length }).toEqual(goals[0]!.taskCounts);
  });

  it('pages goals by cursor', async () => {
    const { app, w, tick } = await goalsApp();
    const made: string[] = [];
    for (let i = 0; i < 5; i++) {
      made.unshift((await newGoal(app, w.ada, { title: `g${i}`, kind: 'goal', status: 'open' })).id);
      tick();
    }
    const first = (await call(app, w.ada, 'GET', '/api/goals?limit=2')).json() as GoalPage;
    const second = (await call(app, w.ada, 'GET', `/api/goals?limit=2&cursor=${encodeURIComponent(first.nextCursor!)}`)).json() as GoalPage;
    const third = (await call(app, w.ada, 'GET', `/api/goals?limit=2&cursor=${encodeURIComponent(second.nextCursor!)}`)).json() as GoalPage;
    expect([...first.goals, ...second.goals, ...third.goals].map((g) => g.id)).toEqual(made);
    expect(third.nextCursor).toBeNull();
    expect((await call(app, w.ada, 'GET', '/api/goals?cursor=zz')).json()).toEqual({ error: 'validation', detail: 'cursor' });
  });

  it.each([
    ['no title', { kind: 'goal' }, 'title'],
    ['a blank title', { title: '  ', kind: 'goal' }, 'title'],
    ['an unknown kind', { title: 'x', kind: 'epic' }, 'kind'],
    ['an unknown status', { title: 'x', kind: 'goal', status: 'someday' }, 'status'],
    ['an unknown parent', { title: 'x', kind: 'goal', parentGoalId: 'goal_elsewhere' }, 'parentGoalId'],
    ['a project with a parent', { title: 'x', kind: 'project', parentGoalId: 'PARENT' }, 'parentGoalId'],
    ['a detail too long', { title: 'x', kind: 'goal', bodyMd: 'x'.repeat(20_001) }, 'bodyMd'],
  ])('refuses a goal with %s', async (_label, body, detail) => {
    const { app, w } = await goalsApp();
    const parent = await newGoal(app, w.ada, { title: 'p', kind: 'project' });
    const payload = JSON.parse(JSON.stringify(body).replace('PARENT', parent.id)) as Record<string, unknown>;
    const res = await call(app, w.ada, 'POST', '/api/goals', payload);
    expect([res.statusCode, res.json()]).toEqual([400, { error: 'validation', detail }]);
  });

  it('resumes a parked goal, refuses nesting a goal under itself, and keeps goals to members who may write', async () => {
    const { app, w } = await goalsApp();
    const gia = await guest(app, w);
    const a = await newGoal(app, w.ada, { title: 'a', kind: 'goal', status: 'parked' });
    const b = await newGoal(app, w.ada, { title: 'b', kind: 'goal', parentGoalId: a.id });
    const events = recordEvents(app);
    const res = await call(app, w.bruno, 'PATCH', `/api/goals/${a.id}`, { status: 'in_progress' });
    expect(res.statusCode).toBe(200);
    const resumed = (res.json() as { goal: Goal }).goal;
    expect(resumed.status).toBe('in_progress');
    expect(events.map((e) => e.event)).toEqual([{ type: 'goal.updated', goalId: a.id, goal: resumed }]);
    for (const parentGoalId of [a.id, b.id]) {
      const loop = await call(app, w.ada, 'PATCH', `/api/goals/${a.id}`, { parentGoalId });
      expect([loop.statusCode, loop.json()]).toEqual([400, { error: 'validation', detail: 'parentGoalId' }]);
    }
    expect((await call(app, w.ada, 'PATCH', `/api/goals/${a.id}`, {})).json()).toEqual({ error: 'validation', detail: 'body' });
    expect((await call(app, gia, 'GET', '/api/goals')).statusCode).toBe(200);
    for (const [method, url, body] of [
      ['POST', '/api/goals', { title: 'g', kind: 'goal' }],
      ['PATCH', `/api/goals/${a.id}`, { status: 'in_progress' }],
      ['DELETE', `/api/goals/${a.id}`, undefined],
    ] as const) {
      expect((await call(app, gia, method, url, body)).json()).toEqual({ error: 'guest_read_only' });
    }
    for (const [method, url] of [['PATCH', `/api/goals/${a.id}`], ['DELETE', `/api/goals/${a.id}`]] as const) {
      expect((await call(app, w.zed, method, url, { status: 'done' })).json()).toEqual({ error: 'not_found' });
    }
    expect(((await call(app, w.zed, 'GET', '/api/goals')).json() as GoalPage).goals).toEqual([]);
  });

  it('parks a goal whose tasks stopped moving for two weeks, and finishes one whose tasks are all done', async () => {
    const { app, w, tick } = await goalsApp();
    const stale = await newGoal(app, w.ada, { title: 'stale', kind: 'goal', status: 'in_progress' });
    tick();
    const live = await newGoal(app, w.ada, { title: 'live', kind: 'goal', status: 'in_progress' });
    tick();
    const empty = await newGoal(app, w.ada, { title: 'empty', kind: 'goal', status: 'in_progress' });
    await newTask(app, w.ada, { title: 's', status: 'in_progress', goalId: stale.id });
    const l1 = await newTask(app, w.ada, { title: 'l1', status: 'in_progress', goalId: live.id });
    const l2 = await newTask(app, w.ada, { title: 'l2', status: 'review', goalId: live.id });
    tick(13 * DAY);
    await call(app, w.ada, 'PATCH', `/api/tasks/${l1.id}`, { progress: 50 });
    tick(2 * DAY);
    const events = recordEvents(app);
    const goals = ((await call(app, w.ada, 'GET', '/api/goals')).json() as GoalPage).goals;
    expect(goals.map((g) => [g.title, g.status])).toEqual([
      ['empty', 'in_progress'],
      ['live', 'in_progress'],
      ['stale', 'parked'],
    ]);
    expect(events.map((e) => [e.event.type, e.event.goalId])).toEqual([['goal.updated', stale.id]]);
    expect(goals.find((g) => g.id === empty.id)!.status).toBe('in_progress');

    for (const t of [l1, l2]) await call(app, w.ada, 'PATCH', `/api/tasks/${t.id}`, { status: 'done' });
    const done = events.filter((e) => e.event.type === 'goal.updated' && e.event.goalId === live.id);
    expect(done.map((e) => (e.event.goal as Goal).status)).toEqual(['done']);
    await call(app, w.ada, 'PATCH', `/api/tasks/${l2.id}`, { status: 'review' });
    expect((events[events.length - 1]!.event.goal as Goal).status).toBe('in_progress');
  });

  it('deletes a goal, leaving its tasks on the board without a goal', async () => {
    const { app, w } = await goalsApp();
    const g = await newGoal(app, w.bruno, { title: 'g', kind: 'goal' });
    const child = await newGoal(app, w.bruno, { title: 'child', kind: 'goal', parentGoalId: g.id });
    const t = await newTask(app, w.ada, { title: 't', status: 'backlog', goalId: g.id });
    expect((await call(app, w.chiara, 'DELETE', `/api/goals/${g.id}`)).json()).toEqual({ error: 'unauthorized' });
    const events = recordEvents(app);
    expect((await call(app, w.ada, 'DELETE', `/api/goals/${g.id}`)).statusCode).toBe(204);
    expect(events.map((e) => [e.event.type, e.event.goalId ?? e.event.taskId])).toEqual([
      ['goal.deleted', g.id],
      ['goal.updated', child.id],
      ['task.updated', t.id],
    ]);
    expect((events[2]!.event.task as Task).goalId).toBeNull();
    expect((events[1]!.event.goal as Goal).parentGoalId).toBeNull();
  });
});
