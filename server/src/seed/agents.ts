import type { FastifyInstance } from 'fastify';
import { newId } from '../lib/ids.js';
import type { MemberRow } from '../services/principal.js';
import { seededRandom } from '../lib/random.js';
import { DAY_MS, HOUR_MS } from '../lib/time.js';

const TRIGGERS = ['mention', 'dm', 'schedule', 'task'] as const;
const TRACES: Record<(typeof TRIGGERS)[number], string[]> = {
  mention: ['read the thread', 'searched the docs', 'drafted a reply', 'posted the answer'],
  dm: ['read the conversation', 'looked up the history', 'answered'],
  schedule: ['woke on schedule', 'collected yesterday’s changes', 'wrote the digest', 'posted to #general'],
  task: ['picked up the card', 'planned the steps', 'made the change', 'moved the card to review'],
};
const ERRORS = ['The model did not answer in time.', 'The docs search returned an error (503).', 'The bot computer was stopped mid-run.'];

/**
 * The agents' side of the demo workspace: Ada's bot computers with Quill
 * linked from one of them (close to its monthly budget), three months of runs
 * with some failures, the actions the agents applied, and approval requests
 * (one asking for credentials, one about to expire) next to decided ones.
 */
export function seedAgents(app: FastifyInstance, workspaceId: string): void {
  const db = app.db;
  const now = app.clock();
  const random = seededRandom(7103);
  const byHandle = (h: string) => db.prepare('SELECT * FROM members WHERE workspace_id = ? AND handle = ?').get(workspaceId, h) as MemberRow;
  const ada = byHandle('ada');
  const esi = byHandle('esi');
  const scout = byHandle('scout');
  const quill = byHandle('quill');
  const bruno = byHandle('bruno');

  db.transaction(() => {
    const computer = db.prepare('INSERT INTO bot_computers (id, owner_user_id, name, run_state, created_at) VALUES (?, ?, ?, ?, ?)');
    const bot = db.prepare('INSERT INTO bot_computer_bots (id, computer_id, name, created_at) VALUES (?, ?, ?, ?)');
    const studio = newId('bw');
    const night = newId('bw');
    const lab = newId('bw');
    computer.run(studio, ada.user_id, 'Studio', 'running', now - 40 * DAY_MS);
    computer.run(night, ada.user_id, 'Night shift', 'stopped', now - 30 * DAY_MS);
    computer.run(lab, bruno.user_id, 'Bruno’s lab', 'running', now - 10 * DAY_MS);
    const quillBot = newId('bot');
    bot.run(quillBot, studio, 'Quill', now - 40 * DAY_MS);
    bot.run(newId('bot'), studio, 'Pilot', now - 12 * DAY_MS);
    bot.run(newId('bot'), night, 'Echo', now - 30 * DAY_MS);
    bot.run(newId('bot'), lab, 'Ledger', now - 10 * DAY_MS);
    db.prepare(
      "INSERT INTO linked_bots (agent_member_id, workspace_id, owner_user_id, computer_id, bot_id, listen, budget_usd_month, linked_at) VALUES (?, ?, ?, ?, ?, 'thread', 10, ?)",
    ).run(quill.id, workspaceId, ada.user_id, studio, quillBot, now - 20 * DAY_MS);
    db.prepare('UPDATE members SET agent_config_json = ? WHERE id = ?').run(JSON.stringify({ dmPolicy: 'team', chainPauseAt: 40 }), quill.id);
    db.prepare('UPDATE members SET reports_to = ? WHERE id = ?').run(esi.id, quill.id);

    const run = db.prepare(
      `INSERT INTO agent_runs (id, workspace_id, agent_member_id, trigger, status, error_text, summary, trace_json, cost_usd, started_at, finished_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const action = db.prepare('INSERT INTO agent_actions (id, workspace_id, agent_member_id, run_id, kind, summary, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
    const addRun = (agent: MemberRow, at: number, trigger: (typeof TRIGGERS)[number], failed: boolean, cost: number | null) => {
      const id = newId('run');
      const steps = TRACES[trigger];
      const trace = failed ? steps.slice(0, 1 + Math.floor(random() * (steps.length - 1))) : steps;
      const seconds = 4 + Math.floor(random() * 80);
      run.run(
        id,
        workspaceId,
        agent.id,
        trigger,
        failed ? 'failed' : 'ok',
        failed ? ERRORS[Math.floor(random() * ERRORS.length)]! : null,
        failed ? null : trigger === 'schedule' ? 'Posted the daily digest.' : trigger === 'task' ? 'Finished the card and asked for review.' : 'Answered in the conversation.',
        JSON.stringify(trace),
        cost,
        at,
        at + seconds * 1000,
      );
      if (!failed && (trigger === 'task' || trigger === 'schedule')) {
        action.run(newId('act'), workspaceId, agent.id, id, trigger === 'task' ? 'task_update' : 'post', trigger === 'task' ? 'Moved a card to review' : 'Posted the digest', at + seconds * 1000);
      }
    };
    for (let d = 89; d >= 0; d--) {
      for (const agent of [scout, quill]) {
        const n = d < 30 ? Math.floor(random() * 4) : random() < 0.4 ? 1 : 0;
        for (let i = 0; i < n; i++) {
          const at = now - d * DAY_MS - Math.floor(random() * 20 * HOUR_MS) - HOUR_MS;
          const trigger = TRIGGERS[Math.floor(random() * TRIGGERS.length)]!;
          const cost = agent === scout ? Math.round((0.02 + random() * 0.18) * 1000) / 1000 : random() < 0.5 ? null : Math.round(random() * 0.05 * 1000) / 1000;
          addRun(agent, at, trigger, random() < 0.12, cost);
        }
      }
    }
    // Quill's long drafting runs of today bring it close to its budget; Scout's latest run failed.
    for (let i = 0; i < 4; i++) addRun(quill, now - (50 - i * 10) * 60_000, 'task', false, 2.1);
    addRun(scout, now - 25 * 60_000, 'schedule', true, 0.04);

    const approval = db.prepare(
      `INSERT INTO approvals (id, workspace_id, agent_member_id, scope, action, payload_json, status, note, decided_by, decided_at, created_at, expires_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const pending = (agent: MemberRow, scope: string, act: string, payload: object | null, ago: number, expiresIn: number | null) =>
      approval.run(newId('ap', 16), workspaceId, agent.id, scope, act, payload ? JSON.stringify(payload) : null, 'pending', null, null, null, now - ago, expiresIn === null ? null : now + expiresIn);
    pending(scout, 'github', 'Store the API key for the deploy', { repo: 'harbor/web', environment: 'production' }, 3 * HOUR_MS, null);
    pending(quill, 'release-notes', 'Publish the spring release notes to #launch', { channel: 'launch', words: 420, audience: 'everyone' }, 2 * HOUR_MS, 45 * 60_000);
    pending(scout, 'calendar', 'Move the retro to Thursday 15:00 and tell the attendees', { attendees: 6, from: 'Wednesday 15:00', to: 'Thursday 15:00' }, 5 * HOUR_MS, 2 * DAY_MS);
    pending(quill, 'docs', 'Update the onboarding guide with the new screenshots', null, 26 * HOUR_MS, null);
    const decided = (agent: MemberRow, scope: string, act: string, status: 'approved' | 'denied', note: string | null, ago: number) => {
      const id = newId('ap', 16);
      approval.run(id, workspaceId, agent.id, scope, act, null, status, note, ada.id, now - ago + HOUR_MS, now - ago, null);
      if (status === 'approved') {
        db.prepare("INSERT INTO agent_actions (id, workspace_id, agent_member_id, approval_id, kind, summary, created_at) VALUES (?, ?, ?, ?, 'approved_action', ?, ?)").run(
          newId('act'),
          workspaceId,
          agent.id,
          id,
          act,
          now - ago + HOUR_MS,
        );
      }
    };
    decided(scout, 'status-page', 'Post the maintenance notice on the status page', 'approved', 'Go ahead, keep it short.', 3 * DAY_MS);
    decided(quill, 'newsletter', 'Send the newsletter draft to all customers', 'denied', 'Not yet: legal has to read it first.', 6 * DAY_MS);
    decided(quill, 'docs', 'Fix the broken links in the API guide', 'approved', null, 9 * DAY_MS);
  })();
}
