/**
 * The analytics endpoint's cost for one team, beside other teams' rows. Run from the repository root:
 *
 *   node --import tsx bench/server/analytics.ts [--teams 10] [--rounds 40] [--days 30] [--analyze]
 *
 * Two servers on in-memory databases hold the same team (the same rows from the same seed: agents, a
 * channel of messages, runs, actions, approvals and a task board): one holds only that team (the
 * reference), the other holds it beside `--teams` other teams of the same shape. GET "/api/analytics"
 * for the team is timed on both (in process, through `inject`), in interleaved rounds whose order
 * alternates, after a warm-up; printed are the medians and the ratio, which stays near 1 when the
 * endpoint's cost follows the team's rows and grows with `--teams` when it follows the whole database.
 */
import type { FastifyInstance } from 'fastify';
import { buildApp } from '../../server/src/app.js';
import { addMember, createUser, createWorkspace } from '../../server/src/services/accounts.js';
import { openSession } from '../../server/src/services/principal.js';
import { fillTeam, type TeamShape } from '../../server/tests/team-fixture.js';

const arg = (name: string, fallback: number) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const TEAMS = arg('teams', 10);
const ROUNDS = arg('rounds', 40);
const DAYS = arg('days', 30);
const NOW = Date.UTC(2026, 2, 16, 12);
const SHAPE: TeamShape = { agents: 8, messages: 30_000, runs: 4_000, actions: 2_000, approvals: 200, tasks: 1_500, days: 100, seed: 7 };

interface Server {
  app: FastifyInstance;
  token: string;
}

let users = 0;
/** A team of three people with `shape`'s work; answers the first person's session token. */
async function team(app: FastifyInstance, shape: TeamShape): Promise<string> {
  const made = [];
  for (let i = 0; i < 3; i++) {
    const n = users++;
    made.push(await createUser(app, { email: `p${n}@example.test`, name: `Person ${n}`, handle: `p${n}`, password: null, verified: true }));
  }
  const workspaceId = createWorkspace(app, made[0]!, `Team ${users}`);
  for (const u of made.slice(1)) addMember(app, workspaceId, u, 'member');
  const people = app.db.prepare('SELECT id FROM members WHERE workspace_id = ? ORDER BY created_at, id').pluck().all(workspaceId) as string[];
  fillTeam(app, workspaceId, people, shape, NOW);
  return openSession(app.db, made[0]!.id, 'token', NOW);
}

async function server(others: number): Promise<Server> {
  const app = await buildApp({ dbPath: ':memory:', agentDelayMs: -1, pingIntervalMs: 0, clock: () => NOW });
  for (let i = 0; i < others; i++) await team(app, { ...SHAPE, seed: 100 + i });
  const token = await team(app, SHAPE);
  // The server never runs ANALYZE; `--analyze` shows the plans its statistics would choose.
  if (process.argv.includes('--analyze')) app.db.exec('ANALYZE');
  return { app, token };
}

async function timeOnce(s: Server): Promise<number> {
  const t = performance.now();
  const res = await s.app.inject({ method: 'GET', url: `/api/analytics?days=${DAYS}`, headers: { authorization: `Bearer ${s.token}` } });
  const ms = performance.now() - t;
  if (res.statusCode !== 200) throw new Error(`analytics: ${res.statusCode} ${res.body}`);
  return ms;
}

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;
const rows = (s: Server, table: string) => s.app.db.prepare(`SELECT COUNT(*) FROM ${table}`).pluck().get() as number;

async function main(): Promise<void> {
  const alone = await server(0);
  const crowded = await server(TEAMS);
  const a = (await alone.app.inject({ method: 'GET', url: `/api/analytics?days=${DAYS}`, headers: { authorization: `Bearer ${alone.token}` } })).json() as {
    agents: { id: string }[];
    totals: object;
  };
  const b = (await crowded.app.inject({ method: 'GET', url: `/api/analytics?days=${DAYS}`, headers: { authorization: `Bearer ${crowded.token}` } })).json() as typeof a;
  // Same team, same figures: only the agents' ids (made afresh in each database) differ.
  if (JSON.stringify(a.totals) !== JSON.stringify(b.totals) || a.agents.length !== b.agents.length) throw new Error('the two servers answer different figures');
  console.log(
    `analytics, ${DAYS} days: one team (${SHAPE.agents} agents, ${rows(alone, 'messages')} messages, ${rows(alone, 'agent_runs')} runs, ${rows(alone, 'tasks')} tasks)` +
      ` alone, against the same team beside ${TEAMS} other teams of its shape (${rows(crowded, 'messages')} messages in all)`,
  );
  for (let i = 0; i < 5; i++) {
    await timeOnce(alone);
    await timeOnce(crowded);
  }
  const ta: number[] = [];
  const tb: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    if (r % 2 === 0) {
      ta.push(await timeOnce(alone));
      tb.push(await timeOnce(crowded));
    } else {
      tb.push(await timeOnce(crowded));
      ta.push(await timeOnce(alone));
    }
  }
  const wins = tb.filter((t, i) => t <= ta[i]!).length;
  console.log(
    `GET /api/analytics?days=${DAYS}, median of ${ROUNDS}`.padEnd(44) +
      ` ${median(tb).toFixed(2).padStart(9)} ms   reference (team alone) ${median(ta).toFixed(2).padStart(8)} ms   ratio ${(median(tb) / median(ta)).toFixed(2)}` +
      `   (beside others no slower in ${wins} of ${ROUNDS} rounds)`,
  );
  await alone.app.close();
  await crowded.app.close();
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
