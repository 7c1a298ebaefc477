import type { FastifyInstance } from 'fastify';
import { gradientPng } from '../fixtures/previews.js';
import { newId } from '../lib/ids.js';
import { createGoal } from '../services/goals.js';
import type { MemberRow } from '../services/principal.js';
import { addComment, createTask, recordActivity, storeArtifact, type TaskRow } from '../services/tasks.js';
import { DAY_MS } from '../lib/time.js';

type GoalKey = 'launch' | 'landing' | 'notes' | 'latency' | 'onboarding' | 'docs' | 'hiring';

interface CardSpec {
  key?: string;
  title: string;
  status: 'backlog' | 'in_progress' | 'blocked' | 'review' | 'done';
  goal?: GoalKey;
  who: string[];
  labels?: string[];
  progress?: number;
  /** Days from now (negative: past). */
  due?: number;
  /** Days since the last change. */
  age: number;
  body?: string;
  verification?: { verdict: string; score: number | null; rationale: string | null };
  subtasks?: [string, boolean][];
}

const CARDS: CardSpec[] = [
  { key: 'hero', title: 'Landing page hero and layout', status: 'in_progress', goal: 'landing', who: ['farah', 'chiara'], labels: ['web', 'design'], progress: 40, due: 5, age: 0.2, body: 'Hero with the harbor photo, three feature blocks and one call to action.\n\nDesign file is linked in #design.', subtasks: [['Hero copy', true], ['Responsive grid', false], ['Dark theme pass', false]] },
  { key: 'research', title: 'Competitor landing page research', status: 'review', goal: 'landing', who: ['scout'], labels: ['research'], progress: 90, age: 0.5, body: 'Collect five landing pages we admire and note what works.' },
  { title: 'Pricing section copy', status: 'backlog', goal: 'landing', who: ['quill'], labels: ['copy'], age: 3 },
  { title: 'Sign-up form validation', status: 'in_progress', goal: 'landing', who: ['farah'], labels: ['web'], progress: 60, due: 2, age: 1 },
  { title: 'Page speed budget under 1.5 s', status: 'backlog', goal: 'landing', who: ['dmitri'], labels: ['performance'], age: 4 },
  { title: 'Cookie banner that respects "no"', status: 'done', goal: 'landing', who: ['farah'], labels: ['web', 'privacy'], progress: 100, age: 2 },
  { title: 'Open Graph images for the landing page', status: 'done', goal: 'landing', who: ['chiara'], labels: ['design'], progress: 100, age: 6 },
  { key: 'notes', title: 'Release notes draft', status: 'review', goal: 'notes', who: ['quill', 'esi'], labels: ['copy'], progress: 80, due: 3, age: 0.3, verification: { verdict: 'pass', score: 0.92, rationale: 'Every shipped change is covered and the links resolve.' }, subtasks: [['Collect merged changes', true], ['Tone review', false]] },
  { key: 'post', title: 'Publish the launch post', status: 'blocked', goal: 'notes', who: ['esi'], labels: ['launch'], due: 8, age: 1 },
  { key: 'status', title: 'Status page copy', status: 'review', goal: 'notes', who: ['quill'], labels: ['copy'], progress: 70, age: 1.5, verification: { verdict: 'fail', score: 0.41, rationale: 'Two links point to the staging site.' } },
  { title: 'Announcement e-mail to beta users', status: 'backlog', goal: 'notes', who: ['esi'], labels: ['launch'], due: 9, age: 2 },
  { title: 'Changelog page template', status: 'done', goal: 'notes', who: ['farah'], labels: ['web'], progress: 100, age: 4 },
  { key: 'pool', title: 'Connection pool tuning', status: 'in_progress', goal: 'latency', who: ['bruno', 'dmitri'], labels: ['backend', 'performance'], progress: 55, due: -1, age: 0.1, body: 'The pool size change cut p99 by about 30%. Next: idle timeout and statement cache.', subtasks: [['Measure idle connections', true], ['Try statement cache', false]] },
  { key: 'dash', title: 'Latency dashboard for the API', status: 'done', goal: 'latency', who: ['dmitri'], labels: ['ops'], progress: 100, age: 3 },
  { title: 'Profile the search endpoint', status: 'backlog', goal: 'latency', who: ['scout'], labels: ['research', 'backend'], age: 2 },
  { title: 'Cache member directory responses', status: 'in_progress', goal: 'latency', who: ['bruno'], labels: ['backend'], progress: 20, age: 2.5 },
  { title: 'Alert when p99 exceeds 250 ms', status: 'review', goal: 'latency', who: ['dmitri'], labels: ['ops'], progress: 90, age: 0.8 },
  { title: 'Flaky search test', status: 'blocked', who: ['bruno'], labels: ['tests'], age: 5, body: 'Fails about once a day on the nightly build. Waiting for the new runner images.' },
  { title: 'Websocket resume after sleep', status: 'in_progress', who: ['bruno', 'farah'], labels: ['backend', 'web'], progress: 35, age: 0.4 },
  { title: 'Summarise last week’s support threads', status: 'in_progress', who: ['scout'], labels: ['research'], progress: 50, age: 0.6 },
  { title: 'Draft the retro agenda', status: 'backlog', who: ['quill'], labels: ['team'], due: 1, age: 1 },
  { title: 'Rotate the staging database password', status: 'backlog', who: ['dmitri'], labels: ['ops', 'security'], due: 4, age: 6 },
  { title: 'Accessibility audit of the composer', status: 'backlog', who: ['chiara'], labels: ['design', 'a11y'], age: 7 },
  { title: 'Empty thread edge case', status: 'done', who: ['bruno'], labels: ['backend'], progress: 100, age: 1 },
  { title: 'New icon set v3', status: 'done', who: ['chiara'], labels: ['design'], progress: 100, age: 8 },
  { title: 'Office Wi-Fi maintenance notice', status: 'done', who: ['esi'], age: 12 },
  { title: 'Onboarding copy review', status: 'done', who: ['quill', 'chiara'], labels: ['copy'], progress: 100, age: 10 },
  { title: 'Migrate CI to the new runners', status: 'done', who: ['dmitri'], labels: ['ops'], progress: 100, age: 18 },
  { title: 'Q4 roadmap write-up', status: 'done', who: ['esi'], progress: 100, age: 25 },
  { title: 'Old staging cleanup', status: 'done', who: ['dmitri'], labels: ['ops'], progress: 100, age: 31 },
  { title: 'Docs: move the API reference', status: 'in_progress', goal: 'docs', who: ['farah'], labels: ['docs'], progress: 30, age: 19 },
  { title: 'Docs: redirect the old guide URLs', status: 'backlog', goal: 'docs', who: ['dmitri'], labels: ['docs'], age: 21 },
  { title: 'Team lunch vote', status: 'backlog', who: [], age: 0.9 },
  { title: 'Review the onboarding migration', status: 'review', who: ['ada'], labels: ['backend'], progress: 95, due: 0, age: 0.7 },
];

const COMMENTS: [string, string, string, number][] = [
  ['hero', 'chiara', 'Pushed a lighter header variant, see the design channel.', 0.5],
  ['hero', 'farah', 'Looks great. @chiara can you export the 2x hero?', 0.3],
  ['research', 'scout', 'Five pages collected, notes in the deliverable. The strongest pattern: one sentence and one button above the fold.', 0.6],
  ['research', 'ada', 'Thanks @scout, this is exactly what we needed.', 0.5],
  ['notes', 'quill', 'Draft is ready. I kept it to twelve bullet points grouped by area.', 0.4],
  ['notes', 'esi', 'Let’s move the pricing line to the top.', 0.35],
  ['post', 'esi', 'Waiting for the release notes before this can go out.', 1],
  ['status', 'quill', 'Updated the incident wording; the verification flagged two links, fixing.', 1.4],
  ['pool', 'dmitri', 'p99 went from 310 ms to 215 ms with the new pool size.', 0.2],
  ['pool', 'bruno', 'Nice. Statement cache next, I will pair with @dmitri tomorrow.', 0.15],
];

/**
 * The demo board: a project with goals, a few dozen cards across the stages
 * (subtasks, comments, links, verification results, deliverables), a parked
 * goal, an archived one and one waiting for a plan. Times are relative to the
 * clock, so every demo database looks the same.
 */
export function seedTasks(app: FastifyInstance, members: Record<string, MemberRow>, now: number): void {
  const db = app.db;
  const ada = members.ada!;
  const goalAt = (days: number) => now - days * DAY_MS;
  db.transaction(() => {
    const goals: Record<GoalKey, string> = {} as Record<GoalKey, string>;
    const goal = (key: GoalKey, by: MemberRow, input: Parameters<typeof createGoal>[2], age: number) => {
      goals[key] = createGoal(app, by, { ...input, at: goalAt(age), quiet: true }).id;
    };
    goal('hiring', members.esi!, { title: 'Q1 hiring loop', kind: 'goal', status: 'archived' }, 40);
    goal('docs', members.farah!, { title: 'Docs move to the new site', bodyMd: 'Every guide and the API reference on docs.example.org, old links redirected.', status: 'in_progress' }, 24);
    goal('launch', members.esi!, { title: 'Spring launch', kind: 'project', bodyMd: 'Everything that has to be true on launch day.', status: 'in_progress' }, 14);
    goal('landing', members.farah!, { title: 'Ship the v2 landing page', bodyMd: 'A page that explains Tidewren in ten seconds and converts.', status: 'in_progress', parentGoalId: goals.launch }, 13);
    goal('notes', members.esi!, { title: 'Launch announcement and release notes', status: 'in_progress', parentGoalId: goals.launch }, 12);
    goal('latency', ada, { title: 'Cut p99 API latency below 200 ms', bodyMd: 'Measured on the dashboard over a full weekday.', status: 'in_progress' }, 10);
    goal('onboarding', members.chiara!, { title: 'Onboarding that explains itself', bodyMd: 'New teams reach their first agent answer without help.', status: 'open' }, 2);
    db.prepare("UPDATE goals SET status = 'parked', updated_at = ? WHERE id = ?").run(now - 5 * DAY_MS, goals.docs);

    const rows: Record<string, TaskRow> = {};
    const positions: Record<string, number> = {};
    CARDS.forEach((c, i) => {
      const created = now - (c.age + 2 + (i % 5)) * DAY_MS;
      const updated = now - c.age * DAY_MS;
      positions[c.status] = (positions[c.status] ?? 0) + 1;
      const author = members[c.who[0] ?? 'ada'] ?? ada;
      const task = createTask(app, author.kind === 'agent' ? ada : author, {
        title: c.title,
        status: c.status,
        goalId: c.goal ? goals[c.goal] : null,
        bodyMd: c.body ?? null,
        assignees: c.who.map((h) => members[h]!.id),
        labels: c.labels ?? [],
        progress: c.progress ?? 0,
        dueAt: c.due === undefined ? null : Date.UTC(new Date(now).getUTCFullYear(), new Date(now).getUTCMonth(), new Date(now).getUTCDate()) + c.due * DAY_MS,
        position: positions[c.status]!,
        verification: c.verification ?? null,
        at: created,
        quiet: true,
      });
      if (c.status !== 'backlog') {
        recordActivity(db, task.id, 'status_changed', { from: 'backlog', to: c.status === 'done' || c.status === 'review' ? 'in_progress' : c.status }, author.id, created + (updated - created) / 3);
        if (c.status === 'done' || c.status === 'review') recordActivity(db, task.id, 'status_changed', { from: 'in_progress', to: c.status }, author.id, updated);
      }
      if (author.kind === 'agent') {
        recordActivity(db, task.id, 'planned', { assignee: author.handle, rationale: `${author.title ?? 'The agent'} fits this work.`, routing: 'skills' }, null, created + 60_000);
      }
      db.prepare('UPDATE tasks SET updated_at = ? WHERE id = ?').run(updated, task.id);
      const row = db.prepare('SELECT * FROM tasks WHERE id = ?').get(task.id) as TaskRow;
      if (c.key) rows[c.key] = row;
      (c.subtasks ?? []).forEach(([title, done], k) => {
        const sub = createTask(app, author.kind === 'agent' ? ada : author, {
          title,
          parentId: task.id,
          status: done ? 'done' : 'backlog',
          assignees: [author.id],
          position: k + 1,
          at: created + (k + 1) * 3_600_000,
          quiet: true,
        });
        db.prepare('UPDATE tasks SET updated_at = ? WHERE id = ?').run(Math.min(updated, created + (k + 2) * 3_600_000), sub.id);
      });
    });

    for (const [key, handle, body, age] of COMMENTS) {
      const mentions = [...body.matchAll(/@([a-z]+)/g)].map((m) => members[m[1]!]?.id).filter((x): x is string => !!x);
      addComment(app, members[handle]!, rows[key]!, body, mentions, { at: now - age * DAY_MS, quiet: true });
    }

    const link = db.prepare('INSERT INTO task_links (id, task_id, linked_task_id, kind, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)');
    link.run(newId('tl'), rows.post!.id, rows.notes!.id, 'blocked_by', members.esi!.id, now - DAY_MS);
    link.run(newId('tl'), rows.status!.id, rows.notes!.id, 'relates', members.quill!.id, now - 1.5 * DAY_MS);
    link.run(newId('tl'), rows.dash!.id, rows.pool!.id, 'relates', members.dmitri!.id, now - 3 * DAY_MS);

    storeArtifact(
      app,
      members.scout!,
      rows.research!,
      {
        name: 'landing-research.md',
        contentType: 'text/markdown',
        data: Buffer.from(
          '# Landing page research\n\n' +
            '| page | what works |\n|---|---|\n' +
            '| Example One | one sentence, one button |\n| Example Two | a live product shot |\n| Example Three | social proof right under the fold |\n\n' +
            '**Recommendation:** lead with the outcome, show the product early, keep the form to one field.\n',
        ),
      },
      { at: now - 0.6 * DAY_MS, quiet: true },
    );
    storeArtifact(
      app,
      members.dmitri!,
      rows.dash!,
      { name: 'p99-latency-week.png', contentType: 'image/png', data: gradientPng(480, 270, [12, 133, 153], [230, 119, 0]) },
      { at: now - 3 * DAY_MS, quiet: true },
    );
  })();
}
