import type { FastifyInstance } from 'fastify';
import { newId } from '../src/lib/ids.js';
import { seededRandom } from '../src/lib/random.js';

/**
 * A team's worth of agent work written straight into the database: agents,
 * a channel of their messages and the people's, runs, actions, approvals and a
 * task board with assignees, moves to done and comments, spread over the last
 * `days` days. The same seed and sizes give the same rows (ids apart), so two
 * databases can hold the same team, with or without other teams beside it.
 */
export interface TeamShape {
  agents: number;
  messages: number;
  runs: number;
  actions: number;
  approvals: number;
  tasks: number;
  days: number;
  seed: number;
}

export const SMALL_TEAM: TeamShape = { agents: 3, messages: 60, runs: 40, actions: 20, approvals: 6, tasks: 24, days: 100, seed: 1 };

const STATUSES = ['backlog', 'in_progress', 'review', 'done'] as const;
const TRIGGERS = ['mention', 'schedule', 'dm'] as const;
const DAY = 86400_000;

/** Fills the workspace with `shape`'s rows; `people` are member ids of people already in it. Answers the agents' member ids. */
export function fillTeam(app: FastifyInstance, workspaceId: string, people: readonly string[], shape: TeamShape, now: number): string[] {
  const db = app.db;
  const rand = seededRandom(shape.seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)]!;
  const at = () => now - Math.floor(rand() * shape.days * DAY);
  const agents: string[] = [];
  db.transaction(() => {
    const addAgent = db.prepare(
      `INSERT INTO members (id, workspace_id, kind, role, name, handle, avatar_color, agent_id, agent_status, agent_config_json, created_at)
       VALUES (?, ?, 'agent', 'member', ?, ?, '#336699', ?, 'active', '{}', ?)`,
    );
    for (let i = 0; i < shape.agents; i++) {
      const id = newId('mem');
      addAgent.run(id, workspaceId, `Agent ${i}`, `agent${i}`, newId('a'), now - shape.days * DAY);
      agents.push(id);
    }
    const everyone = [...people, ...agents];

    const conversationId = newId('c');
    db.prepare("INSERT INTO conversations (id, workspace_id, kind, name, created_by, created_at) VALUES (?, ?, 'channel', 'work', ?, ?)").run(
      conversationId,
      workspaceId,
      people[0] ?? agents[0],
      now - shape.days * DAY,
    );
    const addMessage = db.prepare(
      'INSERT INTO messages (id, conversation_id, member_id, seq, body_md, created_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    );
    for (let i = 0; i < shape.messages; i++) {
      const when = at();
      addMessage.run(newId('msg'), conversationId, pick(everyone), i + 1, `message ${i}`, when, rand() < 0.05 ? when + 1000 : null);
    }
    db.prepare('UPDATE conversations SET next_seq = ? WHERE id = ?').run(shape.messages + 1, conversationId);

    const addRun = db.prepare(
      `INSERT INTO agent_runs (id, workspace_id, agent_member_id, trigger, status, cost_usd, started_at, finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    for (let i = 0; i < shape.runs; i++) {
      const when = at();
      const failed = rand() < 0.1;
      addRun.run(newId('run'), workspaceId, pick(agents), pick(TRIGGERS), failed ? 'failed' : 'ok', rand() < 0.3 ? null : Math.round(rand() * 100) / 100, when, rand() < 0.05 ? null : when + 2000);
    }
    const addAction = db.prepare('INSERT INTO agent_actions (id, workspace_id, agent_member_id, kind, summary, created_at) VALUES (?, ?, ?, ?, ?, ?)');
    for (let i = 0; i < shape.actions; i++) addAction.run(newId('act'), workspaceId, pick(agents), 'task.update', `action ${i}`, at());
    const addApproval = db.prepare(
      'INSERT INTO approvals (id, workspace_id, agent_member_id, scope, action, status, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    );
    for (let i = 0; i < shape.approvals; i++) {
      addApproval.run(newId('apr'), workspaceId, pick(agents), 'docs', `approval ${i}`, rand() < 0.6 ? 'pending' : 'approved', at(), rand() < 0.3 ? now - DAY : null);
    }

    const addTask = db.prepare(
      'INSERT INTO tasks (id, workspace_id, title, status, position, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    );
    const assign = db.prepare('INSERT INTO task_assignees (task_id, member_id, created_at) VALUES (?, ?, ?)');
    const moved = db.prepare(
      "INSERT INTO task_activity (id, task_id, kind, payload_json, actor_member_id, created_at) VALUES (?, ?, 'status_changed', ?, ?, ?)",
    );
    const comment = db.prepare('INSERT INTO task_comments (id, task_id, member_id, body_md, created_at) VALUES (?, ?, ?, ?, ?)');
    for (let i = 0; i < shape.tasks; i++) {
      const id = newId('task');
      const created = at();
      const status = pick(STATUSES);
      const updated = Math.min(now, created + Math.floor(rand() * 10 * DAY));
      addTask.run(id, workspaceId, `Task ${i}`, status, i, pick(people.length ? people : agents), created, updated);
      const assignees = new Set([pick(everyone), ...(rand() < 0.4 ? [pick(everyone)] : [])]);
      for (const m of assignees) assign.run(id, m, created);
      if (status === 'done' && rand() < 0.8) moved.run(newId('ta'), id, JSON.stringify({ from: 'review', to: 'done' }), pick(everyone), updated);
      if (rand() < 0.3) moved.run(newId('ta'), id, JSON.stringify({ from: 'backlog', to: 'in_progress' }), pick(everyone), created);
      if (rand() < 0.5) comment.run(newId('tc'), id, pick(everyone), 'On it.', Math.min(now, created + DAY));
    }
  })();
  return agents;
}
