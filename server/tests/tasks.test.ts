import { afterEach, describe, expect, it } from 'vitest';
import type { BoardStageList, Task, TaskDetail, TaskPage } from '@tidewren/protocol/src/tasks.js';
import type { NotificationList } from '@tidewren/protocol/src/api.js';
import { call, testApp, world } from './helper.js';
import { connect, type Client } from './realtime-client.js';
import { guest, newTask, recordEvents } from './tasks-helper.js';

const clients: Client[] = [];
afterEach(async () => {
  for (const c of clients.splice(0)) if (c.closeCode === null) await c.close();
});

const T0 = Date.parse('2026-03-02T09:00:00.000Z');

async function board() {
  let now = T0;
  const app = await testApp({ clock: () => now });
  const w = await world(app);
  return { app, w, tick: (ms = 1000) => (now += ms), now: () => now };
}

/** The page's column order: by position, ties by creation time. */
const columnOrder = (tasks: Task[], status: string) =>
  tasks
    .filter((t) => t.status === status && !t.parentId)
    .sort((a, b) => a.position - b.position || (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0))
    .map((t) => t.title);

describe('tasks board', () => {
  it('creates cards at the end of their column and subtasks under a card, with the default stages', async () => {
    const { app, w, tick } = await board();
    const stages = (await call(app, w.ada, 'GET', '/api/board-stages')).json() as BoardStageList;
    expect(stages.stages.map((s) => s.stage)).toEqual(['backlog', 'in_progress', 'blocked', 'review', 'done']);
    const events = recordEvents(app);
    const first = await newTask(app, w.ada, { title: '  Write the plan  ', status: 'in_progress', assignees: [w.ada.memberId] });
    tick();
    const second = await newTask(app, w.bruno, { title: 'Review the plan', status: 'in_progress', assignees: [] });
    expect(first).toMatchObject({
      title: 'Write the plan',
      status: 'in_progress',
      position: 1,
      parentId: null,
      goalId: null,
      assignees: [w.ada.memberId],
      labels: [],
      progress: 0,
      dueAt: null,
      blockedBy: [],
      verification: null,
      subtaskCount: 0,
      commentCount: 0,
      linkCount: 0,
      bodyMd: null,
    });
    expect(first.id).toMatch(/^task_[a-z0-9]{12,28}$/);
    expect(second.position).toBe(2);
    tick();
    const sub = await newTask(app, w.ada, { title: 'Outline', parentId: first.id });
    expect(sub).toMatchObject({ parentId: first.id, status: 'backlog' });
    expect(events.map((e) => e.event.type)).toEqual(['task.new', 'task.new', 'task.new', 'task.updated']);
    expect(events[0]!.event).toEqual({ type: 'task.new', task: first });
    expect(events[3]!.event).toMatchObject({ type: 'task.updated', taskId: first.id, task: { id: first.id, subtaskCount: 1 } });
    for (const e of events) expect(e.audience).toEqual({ workspaceId: w.workspaceId });

    const list = (await call(app, w.chiara, 'GET', '/api/tasks')).json() as TaskPage;
    expect(list.tasks.map((t) => t.id)).toEqual([first.id, second.id, sub.id]);
    expect(list.nextCursor).toBeNull();
    const detail = (await call(app, w.chiara, 'GET', `/api/tasks/${first.id}`)).json() as TaskDetail;
    expect(detail.task.subtaskCount).toBe(1);
    expect(detail.subtasks.map((s) => s.id)).toEqual([sub.id]);
    expect(detail.comments).toEqual([]);
    expect(detail.links).toEqual([]);
    expect(detail.activity.map((a) => [a.kind, a.actorMemberId])).toEqual([['created', w.ada.memberId]]);
  });

  it('pages the list by cursor, oldest first, and stops with a null cursor', async () => {
    const { app, w, tick } = await board();
    for (let i = 0; i < 7; i++) {
      await newTask(app, w.ada, { title: `t${i}`, status: 'backlog' });
      // Two tasks share each creation time: the cursor tells them apart by id.
      if (i % 2) tick();
    }
    const all = ((await call(app, w.bruno, 'GET', '/api/tasks')).json() as TaskPage).tasks.map((t) => t.id);
    expect(all).toHaveLength(7);
    const seen: string[] = [];
    const sizes: number[] = [];
    let cursor: string | null = null;
    for (let n = 0; n < 10; n++) {
      const url: string = `/api/tasks?limit=3${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`;
      const page = (await call(app, w.bruno, 'GET', url)).json() as TaskPage;
      sizes.push(page.tasks.length);
      seen.push(...page.tasks.map((t) => t.id));
      cursor = page.nextCursor;
      if (!cursor) break;
      // Tasks deleted between pages, one already seen and one still to come, shift nothing.
      if (n === 0) for (const id of [all[0], all[4]]) await call(app, w.ada, 'DELETE', `/api/tasks/${id}`);
    }
    expect(sizes).toEqual([3, 3]);
    expect(seen).toEqual(all.filter((id) => id !== all[4]));
    for (const bad of ['%%%', 'bm9wZQ', 'x'.repeat(401)]) {
      const res = await call(app, w.bruno, 'GET', `/api/tasks?cursor=${encodeURIComponent(bad)}`);
      expect(res.statusCode).toBe(400);
      expect((res.json() as { error: string }).error).toBe('validation');
    }
  });

  it('keeps the order the user made after many drops into one gap, renumbering and telling the page', async () => {
    const { app, w, tick } = await board();
    const titles = ['a', 'b', 'c', 'd', 'e'];
    for (const title of titles) {
      await newTask(app, w.ada, { title, status: 'review' });
      tick();
    }
    const events = recordEvents(app);
    // The page's cache, patched by "task.updated" only, as the board does.
    const cache = new Map(((await call(app, w.ada, 'GET', '/api/tasks')).json() as TaskPage).tasks.map((t) => [t.id, t]));
    let applied = 0;
    const sync = () => {
      for (; applied < events.length; applied++) {
        const e = events[applied]!.event;
        if (e.type === 'task.updated') cache.set(e.taskId as string, e.task as Task);
      }
    };
    const expected = [...titles];
    for (let i = 0; i < 70; i++) {
      // Drop the last card between the first and the second, as the page computes it.
      const order = [...cache.values()].filter((t) => t.status === 'review').sort((a, b) => a.position - b.position || (a.createdAt < b.createdAt ? -1 : 1));
      const moved = order[order.length - 1]!;
      const position = (order[0]!.position + order[1]!.position) / 2;
      cache.set(moved.id, { ...moved, position });
      tick();
      const res = await call(app, w.ada, 'PATCH', `/api/tasks/${moved.id}`, { status: 'review', position });
      expect(res.statusCode).toBe(200);
      sync();
      expected.splice(expected.indexOf(moved.title), 1);
      expected.splice(1, 0, moved.title);
    }
    const server = ((await call(app, w.ada, 'GET', '/api/tasks')).json() as TaskPage).tasks;
    expect(columnOrder(server, 'review')).toEqual(expected);
    expect(columnOrder([...cache.values()], 'review')).toEqual(expected);
    // Renumbering happened, and each renumbered card reached the page.
    const renumbered = events.filter((e) => e.event.type === 'task.updated').length;
    expect(renumbered).toBeGreaterThan(70);
    expect(server.map((t) => t.position).every((p) => Number.isFinite(p))).toBe(true);
  });

  it('moves a card to the end of another column when no position is given, and refuses unknown stages', async () => {
    const { app, w } = await board();
    const a = await newTask(app, w.ada, { title: 'a', status: 'done' });
    const b = await newTask(app, w.ada, { title: 'b', status: 'backlog' });
    const moved = (await call(app, w.ada, 'PATCH', `/api/tasks/${b.id}`, { status: 'done' })).json() as { task: Task };
    expect(moved.task.position).toBeGreaterThan(a.position);
    const bad = await call(app, w.ada, 'PATCH', `/api/tasks/${b.id}`, { status: 'somewhere' });
    expect([bad.statusCode, bad.json()]).toEqual([400, { error: 'validation', detail: 'status' }]);
    const detail = (await call(app, w.ada, 'GET', `/api/tasks/${b.id}`)).json() as TaskDetail;
    expect(detail.activity[0]).toMatchObject({ kind: 'status_changed', payload: { from: 'backlog', to: 'done' } });
  });

  it.each([
    ['no change at all', {}, 'body'],
    ['a blank title', { title: '   ' }, 'title'],
    ['a title too long', { title: 'x'.repeat(201) }, 'title'],
    ['progress above 100', { progress: 101 }, 'progress'],
    ['progress as text', { progress: '5' }, 'progress'],
    ['progress not whole', { progress: 2.5 }, 'progress'],
    ['a due date that is no time', { dueAt: 'tomorrow' }, 'dueAt'],
    ['a position as text', { position: '1' }, 'position'],
    ['a position out of range', { position: 1e13 }, 'position'],
    ['a status of the wrong kind', { status: 4 }, 'status'],
    ['a description too long', { bodyMd: 'x'.repeat(40_001) }, 'bodyMd'],
    ['an unknown goal', { goalId: 'goal_nothere' }, 'goalId'],
  ])('refuses a change with %s', async (_label, body, detail) => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const res = await call(app, w.ada, 'PATCH', `/api/tasks/${t.id}`, body);
    expect([res.statusCode, res.json()]).toEqual([400, { error: 'validation', detail }]);
  });

  it('applies each edit the detail dialog sends and records it', async () => {
    const { app, w, tick } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const edits: [Record<string, unknown>, Partial<Task>, string | null][] = [
      [{ title: ' Renamed ' }, { title: 'Renamed' }, 'renamed'],
      [{ bodyMd: '  keep **as typed**\n' }, { bodyMd: '  keep **as typed**\n' }, 'edited'],
      [{ bodyMd: '   ' }, { bodyMd: null }, 'edited'],
      [{ dueAt: '2026-03-09T00:00:00.000Z' }, { dueAt: '2026-03-09T00:00:00.000Z' }, 'edited'],
      [{ dueAt: null }, { dueAt: null }, 'edited'],
      [{ progress: 35 }, { progress: 35 }, 'progress_changed'],
      [{ status: 'in_progress' }, { status: 'in_progress' }, 'status_changed'],
      [{ position: -3.5 }, { position: -3.5 }, null],
    ];
    for (const [body, expected, kind] of edits) {
      tick();
      const res = await call(app, w.bruno, 'PATCH', `/api/tasks/${t.id}`, body);
      expect(res.statusCode).toBe(200);
      const task = (res.json() as { task: Task }).task;
      expect(task).toMatchObject(expected);
      expect(task.updatedAt > t.updatedAt).toBe(true);
      const latest = ((await call(app, w.ada, 'GET', `/api/tasks/${t.id}`)).json() as TaskDetail).activity[0]!;
      if (kind) expect([latest.kind, latest.actorMemberId]).toEqual([kind, w.bruno.memberId]);
    }
  });

  it('keeps a workspace’s tasks to its members and lets guests read only', async () => {
    const { app, w } = await board();
    const gia = await guest(app, w);
    const t = await newTask(app, w.ada, { title: 'private', status: 'backlog' });
    const c = (await call(app, w.ada, 'POST', `/api/tasks/${t.id}/comments`, { bodyMd: 'hi' })).json() as { comment: { id: string } };
    const writes: [string, string, unknown][] = [
      ['PATCH', `/api/tasks/${t.id}`, { title: 'mine' }],
      ['DELETE', `/api/tasks/${t.id}`, undefined],
      ['POST', `/api/tasks/${t.id}/comments`, { bodyMd: 'hello' }],
      ['DELETE', `/api/tasks/${t.id}/comments/${c.comment.id}`, undefined],
      ['POST', `/api/tasks/${t.id}/links`, { linkedTaskId: t.id, kind: 'relates' }],
      ['PUT', `/api/tasks/${t.id}/labels`, { labels: ['x'] }],
      ['POST', `/api/tasks/${t.id}/assignees`, { memberId: w.ada.memberId }],
      ['DELETE', `/api/tasks/${t.id}/assignees/${w.ada.memberId}`, undefined],
      ['DELETE', `/api/tasks/${t.id}/artifacts/art_nothere`, undefined],
    ];
    const reads: [string, string][] = [
      ['GET', `/api/tasks/${t.id}`],
      ['GET', `/api/tasks/${t.id}/artifacts`],
    ];
    for (const [method, url, body] of [...writes, ...reads.map(([m, u]) => [m, u, undefined] as const)]) {
      const res = await call(app, w.zed, method as 'GET', url, body);
      expect([method, url, res.statusCode, res.json()]).toEqual([method, url, 404, { error: 'not_found' }]);
    }
    expect(((await call(app, w.zed, 'GET', '/api/tasks')).json() as TaskPage).tasks).toEqual([]);
    for (const [method, url] of reads) expect((await call(app, gia, method as 'GET', url)).statusCode).toBe(200);
    expect(((await call(app, gia, 'GET', '/api/tasks')).json() as TaskPage).tasks).toHaveLength(1);
    for (const [method, url, body] of [['POST', '/api/tasks', { title: 'guest card', status: 'backlog' }] as const, ...writes]) {
      const res = await call(app, gia, method as 'POST', url, body);
      expect([method, url, res.statusCode, res.json()]).toEqual([method, url, 403, { error: 'guest_read_only' }]);
    }
    expect((await call(app, null, 'GET', '/api/tasks')).statusCode).toBe(401);
    expect(((await call(app, w.ada, 'GET', `/api/tasks/${t.id}`)).json() as TaskDetail).task.title).toBe('private');
  });

  it('publishes each change with the payload the page reads, to the workspace only', async () => {
    const { app, w, tick } = await board();
    const t = await newTask(app, w.ada, { title: 'live', status: 'backlog' });
    const base = (await app.listen({ host: '127.0.0.1', port: 0 })).replace(/^http/, 'ws');
    const open = async (who: typeof w.ada) => {
      const ticket = ((await call(app, who, 'POST', '/api/auth/ws-ticket')).json() as { ticket: string }).ticket;
      const c = await connect(`${base}/events?ticket=${encodeURIComponent(ticket)}&format=json`);
      clients.push(c);
      await c.waitFor('hello');
      return c;
    };
    const bruno = await open(w.bruno);
    const zed = await open(w.zed);
    const events = recordEvents(app);
    const steps: [string, () => Promise<unknown>, (string | [string, Record<string, unknown>])[]][] = [
      ['move', () => call(app, w.ada, 'PATCH', `/api/tasks/${t.id}`, { status: 'review', position: 1 }), [['task.updated', { taskId: t.id }]]],
      ['assign', () => call(app, w.ada, 'POST', `/api/tasks/${t.id}/assignees`, { memberId: w.bruno.memberId }), [['task.assigned', { taskId: t.id, memberId: w.bruno.memberId }], 'task.updated', 'notification.new']],
      ['assign again', () => call(app, w.ada, 'POST', `/api/tasks/${t.id}/assignees`, { memberId: w.bruno.memberId }), []],
      ['unassign', () => call(app, w.ada, 'DELETE', `/api/tasks/${t.id}/assignees/${w.bruno.memberId}`), [['task.unassigned', { taskId: t.id, memberId: w.bruno.memberId }], 'task.updated']],
      ['comment', () => call(app, w.ada, 'POST', `/api/tasks/${t.id}/comments`, { bodyMd: ' hi @chiara ', mentions: [w.chiara.memberId, w.ada.memberId] }), [['task.comment.new', { taskId: t.id }], ['task.updated', { taskId: t.id, task: { commentCount: 1 } }], 'notification.new']],
      ['labels', () => call(app, w.ada, 'PUT', `/api/tasks/${t.id}/labels`, { labels: ['ops'] }), [['task.updated', { task: { labels: ['ops'] } }]]],
      ['delete', () => call(app, w.ada, 'DELETE', `/api/tasks/${t.id}`), [['task.deleted', { taskId: t.id }]]],
    ];
    for (const [label, act, expected] of steps) {
      tick();
      const from = events.length;
      await act();
      const got = events.slice(from);
      expect([label, got.map((e) => e.event.type)]).toEqual([label, expected.map((e) => (typeof e === 'string' ? e : e[0]))]);
      expected.forEach((e, i) => {
        if (typeof e !== 'string') expect(got[i]!.event).toMatchObject(e[1]);
        if (!got[i]!.event.type.startsWith('notification')) expect(got[i]!.audience).toEqual({ workspaceId: w.workspaceId });
      });
    }
    const updated = events.find((e) => e.event.type === 'task.updated')!.event;
    expect((updated.task as Task).id).toBe(updated.taskId);
    const comment = events.find((e) => e.event.type === 'task.comment.new')!.event.comment;
    expect(comment).toMatchObject({ memberId: w.ada.memberId, bodyMd: 'hi @chiara', attachmentsJson: [] });
    // Bruno's connection sees all of it (the assignment notification too); Zed's, of another workspace, nothing.
    await bruno.waitFor('task.deleted');
    expect(bruno.logged().filter((e) => e.type.startsWith('task.')).map((e) => e.type)).toEqual(
      events.filter((e) => e.event.type.startsWith('task.')).map((e) => e.event.type),
    );
    expect(zed.logged().filter((e) => e.type.startsWith('task.') || e.type.startsWith('notification'))).toEqual([]);
    // The mention reached Chiara, never the author.
    const bell = (await call(app, w.chiara, 'GET', '/api/notifications')).json() as NotificationList;
    expect(bell.notifications.map((n) => [n.kind, n.taskId])).toEqual([['task_comment', t.id]]);
    expect(((await call(app, w.ada, 'GET', '/api/notifications')).json() as NotificationList).notifications).toEqual([]);
  });

  it('deletes a task with its subtasks, telling the page about each', async () => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'parent', status: 'backlog' });
    const s1 = await newTask(app, w.ada, { title: 's1', parentId: t.id });
    const s2 = await newTask(app, w.ada, { title: 's2', parentId: s1.id });
    const events = recordEvents(app);
    expect((await call(app, w.bruno, 'DELETE', `/api/tasks/${t.id}`)).statusCode).toBe(204);
    expect(events.map((e) => [e.event.type, e.event.taskId])).toEqual([
      ['task.deleted', s2.id],
      ['task.deleted', s1.id],
      ['task.deleted', t.id],
    ]);
    expect(((await call(app, w.ada, 'GET', '/api/tasks')).json() as TaskPage).tasks).toEqual([]);
    expect((await call(app, w.ada, 'GET', `/api/tasks/${s1.id}`)).statusCode).toBe(404);
  });

  it('keeps labels trimmed and unique and ignores empty ones', async () => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const put = (labels: unknown) => call(app, w.ada, 'PUT', `/api/tasks/${t.id}/labels`, { labels });
    expect(((await put(['  ui ', '', '   ', 'UI', 'needs  review'])).json() as { task: Task }).task.labels).toEqual(['ui', 'needs review']);
    const events = recordEvents(app);
    await put(['ui', ' ', 'needs review']);
    expect(events).toEqual([]);
    for (const bad of [['x'.repeat(41)], 'ui', [5], Array.from({ length: 21 }, (_, i) => `l${i}`)]) {
      const res = await put(bad);
      expect(res.statusCode).toBe(400);
      expect((res.json() as { error: string; detail: string }).detail).toBe('labels');
    }
  });

  it('links tasks both ways and lists what a card waits for until that is done', async () => {
    const { app, w } = await board();
    const a = await newTask(app, w.ada, { title: 'a', status: 'blocked' });
    const b = await newTask(app, w.ada, { title: 'b', status: 'in_progress' });
    const c = await newTask(app, w.ada, { title: 'c', status: 'backlog' });
    const link = (from: Task, body: unknown) => call(app, w.ada, 'POST', `/api/tasks/${from.id}/links`, body);
    expect((await link(a, { linkedTaskId: ` ${b.id} `, kind: 'blocked_by' })).statusCode).toBe(201);
    expect((await link(c, { linkedTaskId: a.id, kind: 'relates' })).statusCode).toBe(201);
    // Linking the same pair again, from either side, answers the link there is.
    const again = await link(b, { linkedTaskId: a.id, kind: 'relates' });
    expect([again.statusCode, (again.json() as { link: { kind: string } }).link.kind]).toEqual([200, 'blocks']);
    for (const [body, status, error] of [
      [{ linkedTaskId: 'task_unknownunknown', kind: 'relates' }, 404, 'not_found'],
      [{ linkedTaskId: a.id, kind: 'relates' }, 400, 'validation'],
      [{ linkedTaskId: 'not an id!', kind: 'relates' }, 400, 'validation'],
      [{ linkedTaskId: b.id, kind: 'duplicates' }, 400, 'validation'],
    ] as const) {
      const res = await link(a, body);
      expect([res.statusCode, (res.json() as { error: string }).error]).toEqual([status, error]);
    }
    const detailOf = async (t: Task) => (await call(app, w.bruno, 'GET', `/api/tasks/${t.id}`)).json() as TaskDetail;
    const da = await detailOf(a);
    expect(da.task).toMatchObject({ blockedBy: [b.id], linkCount: 2 });
    expect(da.links.map((l) => [l.kind, l.linkedTaskId, l.linked?.title])).toEqual([
      ['blocked_by', b.id, 'b'],
      ['relates', c.id, 'c'],
    ]);
    expect((await detailOf(b)).links.map((l) => [l.kind, l.linkedTaskId])).toEqual([['blocks', a.id]]);
    const events = recordEvents(app);
    await call(app, w.ada, 'PATCH', `/api/tasks/${b.id}`, { status: 'done' });
    expect(events.map((e) => [e.event.type, e.event.taskId])).toEqual([
      ['task.updated', b.id],
      ['task.updated', a.id],
    ]);
    expect((events[1]!.event.task as Task).blockedBy).toEqual([]);
    const removed = await call(app, w.ada, 'DELETE', `/api/tasks/${b.id}/links/${da.links[0]!.id}`);
    expect(removed.statusCode).toBe(204);
    expect((await detailOf(a)).task.linkCount).toBe(1);
    expect((await call(app, w.ada, 'DELETE', `/api/tasks/${b.id}/links/${da.links[1]!.id}`)).statusCode).toBe(404);
  });

  it('lets the author or an admin delete a comment, nobody else', async () => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const say = async (who: typeof w.ada) => ((await call(app, who, 'POST', `/api/tasks/${t.id}/comments`, { bodyMd: 'note' })).json() as { comment: { id: string } }).comment.id;
    const byBruno = await say(w.bruno);
    const byChiara = await say(w.chiara);
    expect((await call(app, w.chiara, 'DELETE', `/api/tasks/${t.id}/comments/${byBruno}`)).json()).toEqual({ error: 'unauthorized' });
    const events = recordEvents(app);
    expect((await call(app, w.bruno, 'DELETE', `/api/tasks/${t.id}/comments/${byBruno}`)).statusCode).toBe(204);
    expect((await call(app, w.ada, 'DELETE', `/api/tasks/${t.id}/comments/${byChiara}`)).statusCode).toBe(204);
    expect(events.filter((e) => e.event.type === 'task.comment.deleted').map((e) => e.event)).toEqual([
      { type: 'task.comment.deleted', taskId: t.id, commentId: byBruno },
      { type: 'task.comment.deleted', taskId: t.id, commentId: byChiara },
    ]);
    expect(((await call(app, w.ada, 'GET', `/api/tasks/${t.id}`)).json() as TaskDetail).comments).toEqual([]);
    const blank = await call(app, w.ada, 'POST', `/api/tasks/${t.id}/comments`, { bodyMd: '  \n ' });
    expect([blank.statusCode, blank.json()]).toEqual([400, { error: 'validation', detail: 'bodyMd' }]);
  });

  it('refuses unknown assignees and members of other workspaces', async () => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    for (const memberId of [w.zed.memberId, 'mem_nothere']) {
      const res = await call(app, w.ada, 'POST', `/api/tasks/${t.id}/assignees`, { memberId });
      expect([res.statusCode, res.json()]).toEqual([400, { error: 'validation', detail: 'memberId' }]);
      const created = await call(app, w.ada, 'POST', '/api/tasks', { title: 'y', status: 'backlog', assignees: [memberId] });
      expect([created.statusCode, created.json()]).toEqual([400, { error: 'validation', detail: 'assignees' }]);
    }
  });

  it('answers 400 with a code for malformed bodies on every write route, never 500', async () => {
    const { app, w } = await board();
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const hostile: unknown[] = ['"text"', '[1]', '7', { title: 5, status: [], parentId: 3, assignees: 'x', labels: {}, bodyMd: 1, mentions: 'x', linkedTaskId: 4, kind: 9, memberId: {}, position: 'x', progress: {}, dueAt: 5 }];
    const routes: [string, string][] = [
      ['POST', '/api/tasks'],
      ['PATCH', `/api/tasks/${t.id}`],
      ['POST', `/api/tasks/${t.id}/comments`],
      ['POST', `/api/tasks/${t.id}/links`],
      ['PUT', `/api/tasks/${t.id}/labels`],
      ['POST', `/api/tasks/${t.id}/assignees`],
    ];
    const unclear: string[] = [];
    for (const [method, url] of routes) {
      for (const body of hostile) {
        const headers: Record<string, string> = typeof body === 'string' ? { 'content-type': 'application/json' } : {};
        const res = await call(app, w.ada, method as 'POST', url, body, headers);
        const error = (res.json() as { error?: unknown }).error;
        if (res.statusCode !== 400 || typeof error !== 'string' || !error) unclear.push(`${method} ${url} ${JSON.stringify(body)}: ${res.statusCode} ${res.body}`);
      }
    }
    expect(unclear).toEqual([]);
  });
});
