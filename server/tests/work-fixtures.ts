import type { FastifyInstance } from 'fastify';
import { newId } from '../src/lib/ids.js';
import type { MemberRow } from '../src/services/principal.js';

/** Shared set-up of the agent screens' tests: agents, runs and bot computers written straight into the database. */

export function addAgent(app: FastifyInstance, workspaceId: string, handle: string, config: object = {}): MemberRow {
  const id = newId('mem');
  app.db
    .prepare(
      `INSERT INTO members (id, workspace_id, kind, role, name, handle, avatar_color, agent_id, agent_status, agent_config_json, brief, created_at)
       VALUES (?, ?, 'agent', 'member', ?, ?, '#336699', ?, 'active', ?, ?, ?)`,
    )
    .run(id, workspaceId, handle[0]!.toUpperCase() + handle.slice(1), handle, newId('a'), JSON.stringify(config), `${handle} helps the team.`, app.clock());
  return app.db.prepare('SELECT * FROM members WHERE id = ?').get(id) as MemberRow;
}

export function addRun(
  app: FastifyInstance,
  agent: MemberRow,
  at: number,
  opts: { status?: string; trigger?: string; cost?: number | null; error?: string | null; durationMs?: number; trace?: string[] } = {},
): string {
  const id = newId('run');
  app.db
    .prepare(
      `INSERT INTO agent_runs (id, workspace_id, agent_member_id, trigger, status, error_text, summary, trace_json, cost_usd, started_at, finished_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      id,
      agent.workspace_id,
      agent.id,
      opts.trigger ?? 'mention',
      opts.status ?? 'ok',
      opts.error ?? null,
      opts.status === 'failed' ? null : 'Answered.',
      JSON.stringify(opts.trace ?? ['read', 'answered']),
      opts.cost === undefined ? 0.5 : opts.cost,
      at,
      at + (opts.durationMs ?? 2500),
    );
  return id;
}

/** A bot computer of the user with the named bots; answers the computer's id and the bots' ids by name. */
export function addComputer(app: FastifyInstance, userId: string, name: string, bots: string[], runState = 'running') {
  const id = newId('bw');
  app.db.prepare('INSERT INTO bot_computers (id, owner_user_id, name, run_state, created_at) VALUES (?, ?, ?, ?, ?)').run(id, userId, name, runState, app.clock());
  const ids: Record<string, string> = {};
  bots.forEach((b, i) => {
    ids[b] = newId('bot');
    app.db.prepare('INSERT INTO bot_computer_bots (id, computer_id, name, created_at) VALUES (?, ?, ?, ?)').run(ids[b], id, b, app.clock() + i);
  });
  return { id, bots: ids };
}

/** Every event published from now on. */
export function recordEvents(app: FastifyInstance): { type: string; [k: string]: unknown }[] {
  const events: { type: string; [k: string]: unknown }[] = [];
  const publish = app.hub.publish.bind(app.hub);
  app.hub.publish = (ev, aud, o) => {
    events.push({ ...(ev as { type: string }), _audience: aud });
    return publish(ev, aud, o);
  };
  return events;
}

export function makeGuest(app: FastifyInstance, memberId: string): void {
  app.db.prepare("UPDATE members SET role = 'guest' WHERE id = ?").run(memberId);
}
