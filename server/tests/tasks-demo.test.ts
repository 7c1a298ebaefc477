import { describe, expect, it } from 'vitest';
import type { GoalPage, Task, TaskArtifactList, TaskDetail, TaskPage } from '@tidewren/protocol/src/tasks.js';
import { boardStep } from '../src/agent/scripted.js';
import { call, testApp } from './helper.js';
import { recordEvents } from './tasks-helper.js';

const T0 = Date.parse('2026-03-16T10:00:00.000Z');

async function demo() {
  let now = T0;
  const app = await testApp({ seed: 'demo', clock: () => now });
  const login = (await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.com', password: 'tidewren-demo', session: 'token' })).json() as { sessionToken: string };
  const ada = { token: login.sessionToken } as Parameters<typeof call>[1];
  return { app, ada, tick: (ms: number) => (now += ms) };
}

describe('the demo board', () => {
  it('has cards in every stage, subtasks, comments, links, a deliverable and goals', async () => {
    const { app, ada } = await demo();
    const tasks = ((await call(app, ada, 'GET', '/api/tasks')).json() as TaskPage).tasks;
    const cards = tasks.filter((t) => !t.parentId);
    expect(cards.length).toBeGreaterThanOrEqual(30);
    for (const stage of ['backlog', 'in_progress', 'blocked', 'review', 'done']) expect(cards.some((t) => t.status === stage)).toBe(true);
    expect(tasks.some((t) => t.parentId)).toBe(true);
    expect(cards.some((t) => t.blockedBy.length > 0)).toBe(true);
    expect(cards.some((t) => t.verification?.verdict === 'pass')).toBe(true);
    expect(cards.some((t) => t.commentCount > 0 && t.linkCount > 0)).toBe(true);
    // Some done cards are older than two weeks, so the column has something behind its toggle.
    expect(cards.some((t) => t.status === 'done' && T0 - Date.parse(t.updatedAt) > 14 * 86_400_000)).toBe(true);
    const withFiles = [];
    for (const t of cards) {
      const list = ((await call(app, ada, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts;
      if (list.length) withFiles.push(list[0]!);
    }
    expect(withFiles.length).toBeGreaterThan(0);
    expect((await call(app, ada, 'GET', withFiles[0]!.url)).statusCode).toBe(200);
    const goals = ((await call(app, ada, 'GET', '/api/goals')).json() as GoalPage).goals;
    expect(new Set(goals.map((g) => g.kind))).toEqual(new Set(['goal', 'project']));
    expect(goals.map((g) => g.status)).toEqual(expect.arrayContaining(['parked', 'archived', 'open', 'in_progress']));
    expect(goals.some((g) => g.taskCounts.total > 0 && g.taskCounts.done > 0)).toBe(true);
  });

  it('lets an agent move its stalest card one stage on, commenting every other step', async () => {
    const { app, ada, tick } = await demo();
    const events = recordEvents(app);
    const before = new Map(((await call(app, ada, 'GET', '/api/tasks')).json() as TaskPage).tasks.map((t) => [t.id, t]));
    const next: Record<string, string> = { backlog: 'in_progress', in_progress: 'review', review: 'done' };
    for (let step = 0; step < 4; step++) {
      tick(90_000);
      const from = events.length;
      expect(boardStep(app, step)).toBe(true);
      const got = events.slice(from).filter((e) => e.event.type.startsWith('task.'));
      const moved = got[0]!.event.task as Task;
      expect(moved.status).toBe(next[before.get(moved.id)!.status]);
      expect(got.map((e) => e.event.type)).toEqual(step % 2 === 0 ? ['task.updated', 'task.comment.new', 'task.updated'] : ['task.updated']);
      const detail = (await call(app, ada, 'GET', `/api/tasks/${moved.id}`)).json() as TaskDetail;
      const agents = app.db.prepare("SELECT id FROM members WHERE kind = 'agent'").pluck().all() as string[];
      expect(agents).toContain(detail.activity[0]!.actorMemberId);
      before.set(moved.id, moved);
    }
  });
});
