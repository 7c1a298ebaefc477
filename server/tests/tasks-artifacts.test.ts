import { describe, expect, it } from 'vitest';
import type { TaskArtifact, TaskArtifactList, TaskDetail } from '@tidewren/protocol/src/tasks.js';
import { gradientPng } from '../src/fixtures/previews.js';
import { call, testApp, world } from './helper.js';
import { guest, newTask, recordEvents, uploadTo } from './tasks-helper.js';

describe('task deliverables', () => {
  it('stores an upload as a deliverable with an address the viewer reads by session or file token', async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'report', status: 'review' });
    const png = gradientPng(8, 8, [0, 0, 0], [255, 255, 255]);
    const res = await uploadTo(app, w.bruno, t.id, '../charts/p99.png', 'image/png', png);
    expect(res.statusCode).toBe(201);
    const a = (res.json() as { artifact: TaskArtifact }).artifact;
    expect(a).toEqual({
      id: a.id,
      name: 'p99.png',
      contentType: 'image/png',
      size: png.length,
      version: 1,
      createdBy: w.bruno.memberId,
      createdByHandle: 'bruno',
      createdAt: a.createdAt,
      url: `/api/tasks/${t.id}/artifacts/${a.id}/file`,
    });
    expect(((await call(app, w.chiara, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts).toEqual([a]);

    const bySession = await call(app, w.chiara, 'GET', a.url);
    expect(bySession.statusCode).toBe(200);
    expect(bySession.rawPayload.equals(png)).toBe(true);
    expect(bySession.headers['content-type']).toBe('image/png');
    expect(String(bySession.headers['content-disposition'])).toMatch(/^inline; filename="p99.png"/);
    expect(bySession.headers['x-content-type-options']).toBe('nosniff');
    const ft = (await call(app, w.chiara, 'POST', '/api/auth/file-token')).json() as { token: string };
    expect((await app.inject({ method: 'GET', url: `${a.url}?ft=${encodeURIComponent(ft.token)}` })).statusCode).toBe(200);
    for (const [url, who, status] of [
      [a.url, w.zed, 404],
      [a.url, null, 401],
      [`${a.url}?ft=nonsense`, null, 401],
      [`/api/tasks/${t.id}/artifacts/art_nothere/file`, w.ada, 404],
      [`/api/tasks/task_other/artifacts/${a.id}/file`, w.ada, 404],
      [`/api/tasks/${t.id}/artifacts/..%2F..%2Fetc/file`, w.ada, 404],
    ] as const) {
      expect([url, (await call(app, who, 'GET', url)).statusCode]).toEqual([url, status]);
    }
    const detail = (await call(app, w.ada, 'GET', `/api/tasks/${t.id}`)).json() as TaskDetail;
    expect(detail.activity[0]).toMatchObject({ kind: 'uploaded', actorMemberId: w.bruno.memberId, payload: { name: 'p99.png', version: 1 } });
  });

  it('serves documents that would run in the page as downloads', async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    for (const [name, type] of [
      ['page.html', 'text/html'],
      ['logo.svg', 'image/svg+xml'],
      ['run.js', 'text/javascript'],
    ] as const) {
      const a = ((await uploadTo(app, w.ada, t.id, name, type, Buffer.from('<script>alert(1)</script>'))).json() as { artifact: TaskArtifact }).artifact;
      const res = await call(app, w.bruno, 'GET', a.url);
      expect([name, String(res.headers['content-disposition']).split(';')[0]]).toEqual([name, 'attachment']);
      expect(String(res.headers['content-security-policy'])).toMatch(/^sandbox/);
    }
    const odd = ((await uploadTo(app, w.ada, t.id, 'odd.bin', 'not a type', Buffer.from('x'))).json() as { artifact: TaskArtifact }).artifact;
    expect(odd.contentType).toBe('application/octet-stream');
  });

  it('makes a same-name upload the next version of that deliverable', async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const first = ((await uploadTo(app, w.ada, t.id, 'plan.md', 'text/markdown', Buffer.from('# one'))).json() as { artifact: TaskArtifact }).artifact;
    const second = ((await uploadTo(app, w.ada, t.id, 'plan.md', 'text/markdown', Buffer.from('# two, longer'))).json() as { artifact: TaskArtifact }).artifact;
    expect([second.version, second.size]).toEqual([2, 13]);
    const list = ((await call(app, w.ada, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts;
    expect(list.map((a) => [a.name, a.version])).toEqual([['plan.md', 2]]);
    expect((await call(app, w.ada, 'GET', first.url)).statusCode).toBe(404);
    expect((await call(app, w.ada, 'GET', second.url)).body).toBe('# two, longer');
  });

  it("keeps a member's deliverable when another member uploads one of the same name", async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const upload = async (who: typeof w.ada, body: string) =>
      ((await uploadTo(app, who, t.id, 'plan.md', 'text/markdown', Buffer.from(body))).json() as { artifact: TaskArtifact }).artifact;
    const bruno = await upload(w.bruno, '# bruno');
    const ada = await upload(w.ada, '# ada');
    const list = ((await call(app, w.chiara, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts;
    expect(list.map((a) => [a.id, a.createdByHandle, a.version])).toEqual([
      [bruno.id, 'bruno', 1],
      [ada.id, 'ada', 1],
    ]);
    expect((await call(app, w.chiara, 'GET', bruno.url)).body).toBe('# bruno');
    expect((await call(app, w.chiara, 'GET', ada.url)).body).toBe('# ada');
    // Bruno's own next upload of the name still replaces only his.
    const again = await upload(w.bruno, '# bruno, again');
    expect(again.version).toBe(2);
    const after = ((await call(app, w.chiara, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts;
    expect(after.map((a) => [a.createdByHandle, a.version])).toEqual([
      ['ada', 1],
      ['bruno', 2],
    ]);
    expect((await call(app, w.chiara, 'GET', ada.url)).body).toBe('# ada');
  });

  it('lets only the creator delete a deliverable, and guests upload nothing', async () => {
    const app = await testApp();
    const w = await world(app);
    const gia = await guest(app, w);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const a = ((await uploadTo(app, w.bruno, t.id, 'notes.txt', 'text/plain', Buffer.from('notes'))).json() as { artifact: TaskArtifact }).artifact;
    const del = (who: typeof w.ada) => call(app, who, 'DELETE', `/api/tasks/${t.id}/artifacts/${a.id}`);
    const events = recordEvents(app);
    // Not even a workspace admin deletes someone else's deliverable.
    for (const [who, status, error] of [
      [w.ada, 403, 'unauthorized'],
      [w.chiara, 403, 'unauthorized'],
      [gia, 403, 'guest_read_only'],
      [w.zed, 404, 'not_found'],
    ] as const) {
      const res = await del(who);
      expect([who.user.handle, res.statusCode, res.json()]).toEqual([who.user.handle, status, { error }]);
    }
    const up = await uploadTo(app, gia, t.id, 'mine.txt', 'text/plain', Buffer.from('x'));
    expect([up.statusCode, up.json()]).toEqual([403, { error: 'guest_read_only' }]);
    // Refusals tell nobody anything.
    expect(events).toEqual([]);
    expect((await del(w.bruno)).statusCode).toBe(204);
    expect(events.map((e) => [e.event.type, e.event.artifacts])).toEqual([['task.updated', []]]);
    expect((await call(app, w.bruno, 'GET', a.url)).statusCode).toBe(404);
    expect(((await call(app, w.bruno, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts).toEqual([]);
    expect((await del(w.bruno)).statusCode).toBe(404);
  });

  it("publishes the task's whole new list of deliverables to its workspace on each upload and delete", async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'report', status: 'review' });
    const events = recordEvents(app);
    const list = async () => ((await call(app, w.ada, 'GET', `/api/tasks/${t.id}/artifacts`)).json() as TaskArtifactList).artifacts;
    const published = () => {
      const got = events.splice(0);
      expect(got.map((e) => [e.event.type, e.event.taskId, (e.event.task as { id: string }).id, e.audience])).toEqual([
        ['task.updated', t.id, t.id, { workspaceId: w.workspaceId }],
      ]);
      return got[0]!.event.artifacts as TaskArtifact[];
    };
    const steps: [string, () => Promise<unknown>, [string, number][]][] = [
      ['first upload', () => uploadTo(app, w.bruno, t.id, 'notes.txt', 'text/plain', Buffer.from('one')), [['notes.txt', 1]]],
      ['another file', () => uploadTo(app, w.ada, t.id, 'plan.md', 'text/markdown', Buffer.from('# plan')), [['notes.txt', 1], ['plan.md', 1]]],
      ['a new version', () => uploadTo(app, w.bruno, t.id, 'notes.txt', 'text/plain', Buffer.from('two')), [['plan.md', 1], ['notes.txt', 2]]],
      ['a delete', async () => call(app, w.ada, 'DELETE', `/api/tasks/${t.id}/artifacts/${(await list()).find((a) => a.name === 'plan.md')!.id}`), [['notes.txt', 2]]],
    ];
    for (const [label, act, expected] of steps) {
      await act();
      const artifacts = published();
      expect([label, artifacts.map((a) => [a.name, a.version])]).toEqual([label, expected]);
      // The same records, addresses included, as the list the dialog reads.
      expect(artifacts).toEqual(await list());
    }
    // A refused upload publishes nothing.
    const app2 = await testApp({ uploadMaxBytes: 10 });
    const w2 = await world(app2);
    const t2 = await newTask(app2, w2.ada, { title: 'x', status: 'backlog' });
    const events2 = recordEvents(app2);
    expect((await uploadTo(app2, w2.ada, t2.id, 'big.bin', 'application/octet-stream', Buffer.alloc(11))).statusCode).toBe(413);
    expect(events2).toEqual([]);
  });

  it('refuses uploads that are not one file in the part "file", too large, or over the workspace quota', async () => {
    const app = await testApp({ uploadMaxBytes: 1000, workspaceQuotaBytes: 1500 });
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const json = await call(app, w.ada, 'POST', `/api/tasks/${t.id}/artifacts`, { file: 'x' });
    expect([json.statusCode, (json.json() as { error: string }).error]).toEqual([415, 'unsupported_media_type']);
    const big = await uploadTo(app, w.ada, t.id, 'big.bin', 'application/octet-stream', Buffer.alloc(1001));
    expect([big.statusCode, big.json()]).toEqual([413, { error: 'file_too_large' }]);
    expect((await uploadTo(app, w.ada, t.id, 'a.bin', 'application/octet-stream', Buffer.alloc(900))).statusCode).toBe(201);
    const over = await uploadTo(app, w.ada, t.id, 'b.bin', 'application/octet-stream', Buffer.alloc(900));
    expect([over.statusCode, over.json()]).toEqual([413, { error: 'storage_quota_exceeded' }]);
    // A new version replaces the old one, so it fits where a second file does not.
    expect((await uploadTo(app, w.ada, t.id, 'a.bin', 'application/octet-stream', Buffer.alloc(950))).statusCode).toBe(201);
  });

  it('removes the deliverables of a deleted task', async () => {
    const app = await testApp();
    const w = await world(app);
    const t = await newTask(app, w.ada, { title: 'x', status: 'backlog' });
    const sub = await newTask(app, w.ada, { title: 'y', parentId: t.id });
    const a = ((await uploadTo(app, w.ada, sub.id, 'notes.txt', 'text/plain', Buffer.from('notes'))).json() as { artifact: TaskArtifact }).artifact;
    await call(app, w.ada, 'DELETE', `/api/tasks/${t.id}`);
    expect((await call(app, w.ada, 'GET', a.url)).statusCode).toBe(404);
    expect(app.db.prepare('SELECT COUNT(*) FROM blobs').pluck().get()).toBe(0);
    expect(app.db.prepare('SELECT COUNT(*) FROM uploads WHERE deleted_at IS NULL').pluck().get()).toBe(0);
  });
});
