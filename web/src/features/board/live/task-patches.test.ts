import { describe, expect, it } from 'vitest';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { taskArtifactsKey, taskKey, tasksKey } from '../api/task-queries';
import type { Task, TaskArtifact, TaskComment, TaskDetail } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';
import { applyBoardEvent } from './board-live';
import { addComment, addTask, addTaskPage, applyTaskArtifactsEvent, applyTaskDetailEvent, applyTasksEvent } from './task-patches';
import { testQueryClient } from '../../../../tests/render';

const task = (id: string, title = id) => ({ id, title, status: 'backlog', position: 1 }) as Task;
const comment = (id: string) => ({ id, memberId: 'm1', bodyMd: id, ts: '2025-01-01T00:00:00Z', attachmentsJson: [] }) as TaskComment;
const detail = (comments: TaskComment[]): TaskDetail => ({ task: task('t1'), subtasks: [], comments, links: [], activity: [] });
const ids = (data: TasksData | undefined) => data?.tasks.map((t) => `${t.id}:${t.title}`);
const artifact = (id: string, version = 1) =>
  ({ id, name: `${id}.txt`, contentType: 'text/plain', size: 3, version, createdBy: 'm1', createdByHandle: 'ada', createdAt: '2025-01-01T00:00:00Z', url: `/api/tasks/t1/artifacts/${id}/file` }) as TaskArtifact;
const names = (list: TaskArtifact[] | undefined) => list?.map((a) => `${a.id}:v${a.version}`);

describe('a page of the task list read into the cache', () => {
  it.each<[string, TasksData | undefined, Task[], string[]]>([
    ['the first page is the list', undefined, [task('a'), task('b')], ['a:a', 'b:b']],
    ['a later page is appended', { tasks: [task('a')] }, [task('b'), task('c')], ['a:a', 'b:b', 'c:c']],
    ['a task a live event brought meanwhile keeps its cached record', { tasks: [task('a'), task('n', 'live')] }, [task('n', 'read'), task('c')], ['a:a', 'n:live', 'c:c']],
    ['an empty page changes nothing', { tasks: [task('a')] }, [], ['a:a']],
  ])('%s', (_name, before, page, after) => {
    expect(ids(addTaskPage(before, page))).toEqual(after);
  });
});

describe('live patches of the task list', () => {
  const cached: TasksData = { tasks: [task('a'), task('b')] };
  it.each<[string, TasksData | undefined, BusEvent, string[] | undefined]>([
    ['a new task is appended', cached, { type: 'task.new', task: task('c') }, ['a:a', 'b:b', 'c:c']],
    ['a new task already cached changes nothing', cached, { type: 'task.new', task: task('a', 'other') }, ['a:a', 'b:b']],
    ['a new task without a list yet is the list', undefined, { type: 'task.new', task: task('c') }, ['c:c']],
    ['an update replaces the task', cached, { type: 'task.updated', taskId: 'b', task: task('b', 'B2') }, ['a:a', 'b:B2']],
    ['an update of an unknown task changes nothing', cached, { type: 'task.updated', taskId: 'z', task: task('z') }, ['a:a', 'b:b']],
    ['an update without a list yet stays without', undefined, { type: 'task.updated', taskId: 'z', task: task('z') }, undefined],
    ['a deletion removes the task', cached, { type: 'task.deleted', taskId: 'a' }, ['b:b']],
    ['a comment leaves the list alone', cached, { type: 'task.comment.new', taskId: 'a', comment: comment('c1') }, ['a:a', 'b:b']],
  ])('%s', (_name, before, event, after) => {
    expect(ids(applyTasksEvent(before, event))).toEqual(after);
  });

  it('merges the answer of a create like its event, once', () => {
    const once = addTask(cached, task('c'));
    expect(ids(addTask(once, task('c')))).toEqual(['a:a', 'b:b', 'c:c']);
  });
});

describe('live patches of a task detail', () => {
  it.each<[string, TaskDetail | undefined, BusEvent, string[] | undefined]>([
    ['a comment is appended', detail([comment('c1')]), { type: 'task.comment.new', taskId: 't1', comment: comment('c2') }, ['c1', 'c2']],
    ['a comment already there is not repeated', detail([comment('c1')]), { type: 'task.comment.new', taskId: 't1', comment: comment('c1') }, ['c1']],
    ['an event without a comment changes nothing', detail([comment('c1')]), { type: 'task.comment.new', taskId: 't1' }, ['c1']],
    ['a deleted comment is removed', detail([comment('c1'), comment('c2')]), { type: 'task.comment.deleted', taskId: 't1', commentId: 'c1' }, ['c2']],
    ['no detail cached stays so', undefined, { type: 'task.comment.new', taskId: 't1', comment: comment('c1') }, undefined],
  ])('%s', (_name, before, event, after) => {
    expect(applyTaskDetailEvent(before, event)?.comments.map((c) => c.id)).toEqual(after);
  });

  it('takes the posted comment and its later event as one', () => {
    const posted = addComment(detail([]), comment('c1'));
    expect(applyTaskDetailEvent(posted, { type: 'task.comment.new', taskId: 't1', comment: comment('c1') })!.comments).toHaveLength(1);
  });
});

describe('live patches of a task\'s deliverables', () => {
  const listed = [artifact('f1')];
  it.each<[string, TaskArtifact[] | undefined, BusEvent, string[] | undefined]>([
    ['an upload elsewhere brings the new list', listed, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [artifact('f1'), artifact('f2')] }, ['f1:v1', 'f2:v1']],
    ['a new version replaces the old one', listed, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [artifact('f1', 2)] }, ['f1:v2']],
    ['a delete elsewhere empties it', listed, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [] }, []],
    ['an id listed twice shows once', listed, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [artifact('f2'), artifact('f2')] }, ['f2:v1']],
    ['entries that are no deliverables are left out', listed, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [null, { id: 7 }, artifact('f2')] }, ['f2:v1']],
    ['an update without deliverables leaves them', listed, { type: 'task.updated', taskId: 't1', task: task('t1') }, ['f1:v1']],
    ['a comment leaves them', listed, { type: 'task.comment.new', taskId: 't1', comment: comment('c1'), artifacts: [] }, ['f1:v1']],
  ])('%s', (_name, before, event, after) => {
    expect(names(applyTaskArtifactsEvent(before, event))).toEqual(after);
  });
});

describe('the board listener', () => {
  it("keeps an open task's deliverables as the last event gave them, and leaves unread lists unread", () => {
    const client = testQueryClient();
    client.setQueryData(taskArtifactsKey('t1'), [artifact('f1')]);
    const upload: BusEvent = { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [artifact('f1'), artifact('f2')] };
    // The uploader's other tab hears its own upload too, and maybe twice after a resume: still one of each.
    applyBoardEvent(client, upload);
    applyBoardEvent(client, upload);
    expect(names(client.getQueryData<TaskArtifact[]>(taskArtifactsKey('t1')))).toEqual(['f1:v1', 'f2:v1']);
    applyBoardEvent(client, { type: 'task.updated', taskId: 't1', task: task('t1'), artifacts: [artifact('f2')] });
    expect(names(client.getQueryData<TaskArtifact[]>(taskArtifactsKey('t1')))).toEqual(['f2:v1']);
    // A task nobody opened gets no list from an event; its dialog reads the whole list when it opens.
    applyBoardEvent(client, { type: 'task.updated', taskId: 't2', task: task('t2'), artifacts: [artifact('f9')] });
    expect(client.getQueryData(taskArtifactsKey('t2'))).toBeUndefined();
  });


  it('patches the open task and refetches it after an update', async () => {
    const client = testQueryClient();
    client.setQueryData(taskKey('t1'), detail([]));
    client.setQueryData(tasksKey, { tasks: [task('t1')] });
    applyBoardEvent(client, { type: 'task.comment.new', taskId: 't1', comment: comment('c1') });
    applyBoardEvent(client, { type: 'task.comment.new', taskId: 't1', comment: comment('c1') });
    expect(client.getQueryData<TaskDetail>(taskKey('t1'))!.comments.map((c) => c.id)).toEqual(['c1']);
    expect(client.getQueryState(taskKey('t1'))!.isInvalidated).toBe(false);
    applyBoardEvent(client, { type: 'task.assigned', taskId: 't1', memberId: 'm2' });
    expect(client.getQueryState(taskKey('t1'))!.isInvalidated).toBe(true);
    // Other tasks' details are not touched.
    expect(client.getQueryData(taskKey('t2'))).toBeUndefined();
  });

  it('marks a list made of one event as not the server\'s', () => {
    const client = testQueryClient();
    applyBoardEvent(client, { type: 'task.new', task: task('x') });
    expect(ids(client.getQueryData<TasksData>(tasksKey))).toEqual(['x:x']);
    expect(client.getQueryState(tasksKey)!.isInvalidated).toBe(true);
  });
});
