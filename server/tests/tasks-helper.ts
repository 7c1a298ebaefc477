import type { FastifyInstance } from 'fastify';
import type { Task } from '@tidewren/protocol/src/tasks.js';
import { addMember, createUser } from '../src/services/accounts.js';
import type { Audience } from '../src/realtime/hub.js';
import { openSession, type UserRow } from '../src/services/principal.js';
import { call, type Person, type World } from './helper.js';

export interface Published {
  event: { type: string } & Record<string, unknown>;
  audience: Audience;
}

/** Records every event the app publishes, with its audience, in order. */
export function recordEvents(app: FastifyInstance): Published[] {
  const out: Published[] = [];
  const publish = app.hub.publish.bind(app.hub);
  app.hub.publish = (event, audience, options) => {
    out.push({ event: event as Published['event'], audience });
    return publish(event, audience, options);
  };
  return out;
}

/** A guest of the world's workspace. */
export async function guest(app: FastifyInstance, w: World): Promise<Person> {
  const u = await createUser(app, { email: 'gia@example.test', name: 'Gia Guest', handle: 'gia', password: 'correct horse battery', verified: true });
  const memberId = addMember(app, w.workspaceId, u, 'guest');
  app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(w.workspaceId, u.id);
  const user = app.db.prepare('SELECT * FROM users WHERE id = ?').get(u.id) as UserRow;
  return { user, memberId, token: openSession(app.db, u.id, 'token', app.clock()) };
}

export async function newTask(app: FastifyInstance, who: Person, body: Record<string, unknown>): Promise<Task> {
  const res = await call(app, who, 'POST', '/api/tasks', body);
  if (res.statusCode !== 201) throw new Error(`task: ${res.statusCode} ${res.body}`);
  return (res.json() as { task: Task }).task;
}

export function multipart(name: string, type: string, data: Buffer, field = 'file') {
  const boundary = '----tidewren' + Math.random().toString(16).slice(2);
  const head = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`);
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
  return { payload: Buffer.concat([head, data, tail]), headers: { 'content-type': `multipart/form-data; boundary=${boundary}` } };
}

export function uploadTo(app: FastifyInstance, who: Person, taskId: string, name: string, type: string, data: Buffer) {
  const m = multipart(name, type, data);
  return app.inject({ method: 'POST', url: `/api/tasks/${taskId}/artifacts`, payload: m.payload, headers: { ...m.headers, authorization: `Bearer ${who.token}` } });
}
