import type { FastifyInstance, InjectOptions, LightMyRequestResponse } from 'fastify';
import { afterEach } from 'vitest';
import { buildApp, type AppOptions } from '../src/app.js';
import { addMember, createUser, createWorkspace } from '../src/services/accounts.js';
import { openSession, type UserRow } from '../src/services/principal.js';

const open: FastifyInstance[] = [];

afterEach(async () => {
  while (open.length) await open.pop()!.close();
});

/** A fresh app on in-memory SQLite in test mode, closed after the test. */
export async function testApp(options: Partial<AppOptions> = {}): Promise<FastifyInstance> {
  const app = await buildApp({ dbPath: ':memory:', testMode: true, agentDelayMs: -1, pingIntervalMs: 0, ...options });
  open.push(app);
  return app;
}

export interface Person {
  user: UserRow;
  memberId: string;
  token: string;
}

export interface World {
  workspaceId: string;
  ada: Person;
  bruno: Person;
  chiara: Person;
  /** In another workspace. */
  zed: Person;
}

export const PASSWORD = 'correct horse battery';

/** Ada (admin) with Bruno and Chiara in one workspace, Zed in another; each with a token session. */
export async function world(app: FastifyInstance): Promise<World> {
  const make = async (handle: string, name: string) =>
    createUser(app, { email: `${handle}@example.test`, name, handle, password: PASSWORD, verified: true });
  const ada = await make('ada', 'Ada Moreau');
  const workspaceId = createWorkspace(app, ada, 'Harbor');
  const person = (user: UserRow): Person => {
    const memberId = app.db.prepare('SELECT id FROM members WHERE user_id = ? AND workspace_id = ?').pluck().get(user.id, user.current_workspace_id) as string;
    const fresh = app.db.prepare('SELECT * FROM users WHERE id = ?').get(user.id) as UserRow;
    return { user: fresh, memberId, token: openSession(app.db, user.id, 'token', app.clock()) };
  };
  const join = async (handle: string, name: string) => {
    const u = await make(handle, name);
    addMember(app, workspaceId, u, 'member');
    app.db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(workspaceId, u.id);
    return person(app.db.prepare('SELECT * FROM users WHERE id = ?').get(u.id) as UserRow);
  };
  const bruno = await join('bruno', 'Bruno Silva');
  const chiara = await join('chiara', 'Chiara Rossi');
  const z = await make('zed', 'Zed Other');
  createWorkspace(app, z, 'Elsewhere');
  return { workspaceId, ada: person(app.db.prepare('SELECT * FROM users WHERE id = ?').get(ada.id) as UserRow), bruno, chiara, zed: person(app.db.prepare('SELECT * FROM users WHERE id = ?').get(z.id) as UserRow) };
}

/** An injected request with the person's bearer token and a JSON body. */
export function call(
  app: FastifyInstance,
  who: Person | null,
  method: InjectOptions['method'],
  url: string,
  payload?: unknown,
  headers: Record<string, string> = {},
): Promise<LightMyRequestResponse> {
  const h: Record<string, string> = { ...headers };
  if (who) h.authorization = `Bearer ${who.token}`;
  return app.inject({ method, url, headers: h, ...(payload === undefined ? {} : { payload: payload as InjectOptions['payload'] }) });
}

/** Creates a channel with the given members (the creator first) and answers its id. */
export async function channel(app: FastifyInstance, creator: Person, name: string, others: Person[] = []): Promise<string> {
  const res = await call(app, creator, 'POST', '/api/conversations', { kind: 'channel', name });
  if (res.statusCode !== 200) throw new Error(`channel: ${res.statusCode} ${res.body}`);
  const id = (res.json() as { id: string }).id;
  if (others.length) {
    const add = await call(app, creator, 'POST', `/api/conversations/${id}/members`, { memberIds: others.map((o) => o.memberId) });
    if (add.statusCode !== 204) throw new Error(`members: ${add.statusCode} ${add.body}`);
  }
  return id;
}

export async function post(app: FastifyInstance, who: Person, conversationId: string, bodyMd: string, extra: Record<string, unknown> = {}) {
  const res = await call(app, who, 'POST', `/api/conversations/${conversationId}/messages`, { bodyMd, parentId: null, attachments: [], ...extra });
  if (res.statusCode >= 300) throw new Error(`post: ${res.statusCode} ${res.body}`);
  return (res.json() as { message: import('@tidewren/protocol/src/api.js').Message }).message;
}
