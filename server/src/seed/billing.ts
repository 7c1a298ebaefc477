import type { FastifyInstance } from 'fastify';
import { hashPassword, newId } from '../lib/ids.js';
import type { ConversationRow } from '../services/access.js';
import { colorFor } from '../services/accounts.js';
import { DAY_MS } from '../lib/time.js';
import { addMonth, BOTS_TRIAL_GRANT_MICRO, estimateReplyTokens, PER_SEAT_CREDIT_MICRO, SEAT_PRICE_MICRO, tokenCost, USD } from '../services/billing.js';
import { postMessage } from '../services/messages.js';
import type { MemberRow } from '../services/principal.js';
import { seededRandom } from '../lib/random.js';

export const OPERATOR_EMAIL = 'ops@example.com';

/** Further customer teams, so that the operator console has a business to show. */
const TEAMS = [
  { name: 'Kelp Studio', days: 84, people: ['mina', 'joon', 'sora'], state: 'active' as const, messages: 60 },
  { name: 'Northwind Ops', days: 61, people: ['hana', 'theo'], state: 'past_due' as const, messages: 25 },
  { name: 'Lighthouse Labs', days: 47, people: ['ines', 'omar', 'lena', 'kai'], state: 'ended' as const, messages: 18 },
  { name: 'Brine & Co', days: 19, people: ['rui', 'maya'], state: 'grace' as const, messages: 12 },
  { name: 'Tideline', days: 9, people: ['jae', 'nora', 'ivan'], state: 'trialing' as const, messages: 30 },
  { name: 'Solo Sailor', days: 3, people: ['pia'], state: 'trialing' as const, messages: 4 },
];

/** Sign-ups that have not made a team yet (two never confirmed their address). */
const LONE_USERS = [
  { key: 'aria', days: 26, verified: true },
  { key: 'ben', days: 12, verified: false },
  { key: 'cleo', days: 5, verified: true },
  { key: 'dario', days: 1, verified: false },
];

const LINES = [
  'Morning! Standup in ten.',
  'Pushed the fix, can someone check?',
  'Customer call went well, notes in the doc.',
  'Who has the invoice template?',
  'Deploying after lunch.',
  'Thanks, that helped a lot.',
  'Can we move the review to Thursday?',
  'The agent drafted the summary, looks right to me.',
];

const cap = (s: string) => s[0]!.toUpperCase() + s.slice(1);

/**
 * The demo's billing and operator data: the demo team on a paid plan with a
 * payment history and credit use, the demo people's bot workspaces and
 * wallets, more customer teams in every plan state, loose sign-ups,
 * notification mail in each delivery state, and the operator account.
 */
export async function seedBilling(app: FastifyInstance, demoTeamId: string): Promise<void> {
  const db = app.db;
  const now = app.clock();
  const random = seededRandom(7106);
  // The demo people's hash is of the same password; one scrypt run is enough for everyone.
  const passwordHash =
    (db.prepare("SELECT password_hash FROM users WHERE password_hash IS NOT NULL ORDER BY created_at LIMIT 1").pluck().get() as string | undefined) ??
    (await hashPassword(app.settings.demoPassword));
  const payment = db.prepare('INSERT INTO billing_payments (id, workspace_id, kind, amount_micro, paid_at) VALUES (?, ?, ?, ?, ?)');
  const ledger = db.prepare(
    `INSERT INTO credit_ledger (workspace_id, user_id, kind, amount_micro, input_tokens, output_tokens, cached_input_tokens, estimated, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const account = db.prepare(
    `INSERT INTO billing_accounts (workspace_id, state, trial_ends_at, period_ends_at, cancel_at_period_end, subscribed_at, ended_at,
       included_micro, included_expires_at, balance_micro, bots_trial_ends_at, bots_trial_grant_micro, updated_at)
     VALUES (@workspace_id, @state, @trial_ends_at, @period_ends_at, 0, @subscribed_at, @ended_at, @included_micro, @included_expires_at, @balance_micro, @bots_trial_ends_at, @bots_trial_grant_micro, @updated_at)`,
  );
  const mail = db.prepare(
    `INSERT INTO ops_mail (id, kind, ref, name, email, recipient, subject, created_at, sent_at, attempts, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const usage = (teamId: string, at: number, chars: number) => {
    const t = estimateReplyTokens('x'.repeat(chars), chars * 6);
    ledger.run(teamId, null, 'token', -tokenCost(t), t.input, t.output, t.cached, 1, at);
  };
  const seats = (teamId: string) =>
    db.prepare("SELECT COUNT(*) FROM members WHERE workspace_id = ? AND kind = 'user' AND role != 'guest' AND removed_at IS NULL").pluck().get(teamId) as number;

  db.transaction(() => {
    // The operator: the service's own account, in no team.
    db.prepare(
      `INSERT INTO users (id, email, name, handle, password_hash, email_verified, avatar_color, is_operator, created_at) VALUES (?, ?, 'Yuna Park', 'yuna', ?, 1, ?, 1, ?)`,
    ).run(newId('u'), OPERATOR_EMAIL, passwordHash, colorFor('yuna'), now - 120 * DAY_MS);

    // The demo team subscribed 20 days ago with "start now" and has bought credit twice.
    const created = db.prepare('SELECT created_at FROM workspaces WHERE id = ?').pluck().get(demoTeamId) as number;
    const subscribed = now - 20 * DAY_MS;
    const demoSeats = seats(demoTeamId);
    account.run({
      workspace_id: demoTeamId,
      state: 'active',
      trial_ends_at: created + 14 * DAY_MS,
      period_ends_at: addMonth(subscribed),
      subscribed_at: subscribed,
      ended_at: null,
      included_micro: Math.round(demoSeats * PER_SEAT_CREDIT_MICRO * 0.62),
      included_expires_at: addMonth(subscribed),
      balance_micro: 18_450_000,
      bots_trial_ends_at: created + 7 * DAY_MS,
      bots_trial_grant_micro: BOTS_TRIAL_GRANT_MICRO,
      updated_at: now,
    });
    ledger.run(demoTeamId, null, 'grant', BOTS_TRIAL_GRANT_MICRO, 0, 0, 0, 0, created);
    payment.run(newId('pay', 20), demoTeamId, 'subscription', demoSeats * SEAT_PRICE_MICRO, subscribed);
    ledger.run(demoTeamId, null, 'included', demoSeats * PER_SEAT_CREDIT_MICRO, 0, 0, 0, 0, subscribed);
    for (const [daysAgo, dollars] of [
      [16, 10],
      [4, 20],
    ] as const) {
      payment.run(newId('pay', 20), demoTeamId, 'topup', dollars * USD, now - daysAgo * DAY_MS);
      ledger.run(demoTeamId, null, 'topup', dollars * USD, 0, 0, 0, 0, now - daysAgo * DAY_MS);
    }
    for (let d = 29; d >= 0; d--) for (let k = Math.floor(random() * 6); k > 0; k--) usage(demoTeamId, now - d * DAY_MS - Math.floor(random() * 20) * 3600_000 - 60_000, 200 + Math.floor(random() * 900));

    // The demo people's bot computers get sizes, a start time and wallets; Bruno's is still on its trial.
    const computers = db.prepare('SELECT id, owner_user_id, name, run_state FROM bot_computers').all() as { id: string; owner_user_id: string; name: string; run_state: string }[];
    const bruno = db.prepare("SELECT id FROM users WHERE email = 'bruno@example.com'").pluck().get() as string | undefined;
    const size = db.prepare(
      `UPDATE bot_computers SET plan = ?, trial_ends_at = ?, vcpu = ?, mem_mb = ?, disk_gb = ?, slots = ?, run_mode = ?, idle_minutes = ?, started_at = ?, active_at = ?, billed_until = ? WHERE id = ?`,
    );
    computers.forEach((c, i) => {
      const trial = c.owner_user_id === bruno;
      const running = c.run_state === 'running';
      size.run(
        trial ? 'trial' : 'active',
        trial ? now + 4 * DAY_MS : null,
        i === 0 ? 2 : 1,
        i === 0 ? 4096 : 2048,
        i === 0 ? 40 : 10,
        i === 0 ? 10 : 5,
        i === 0 ? 'always_on' : 'eco',
        30,
        running ? now - 2 * 3600_000 : now - 3 * DAY_MS,
        running ? now - 10 * 60_000 : now - 3 * DAY_MS,
        now,
        c.id,
      );
      db.prepare('INSERT OR IGNORE INTO bot_wallets (user_id, balance_micro, trial_used) VALUES (?, ?, 1)').run(c.owner_user_id, trial ? 0 : 42_500_000);
    });
    const models = ['logic', 'flow', 'architect'];
    const bots = db.prepare('SELECT id FROM bot_computer_bots ORDER BY created_at, id').pluck().all() as string[];
    bots.forEach((id, i) => db.prepare('UPDATE bot_computer_bots SET model = ?, mascot_variant = ? WHERE id = ?').run(models[i % 3], ['blue', 'green', 'pink', 'purple'][i % 4], id));
    for (const c of computers) {
      const spend = c.owner_user_id === bruno ? 0 : 6_800_000;
      if (spend) ledger.run(null, c.owner_user_id, 'compute', -Math.floor(spend / computers.length), 0, 0, 0, 0, now - 5 * DAY_MS);
    }

    // Customer teams in every state of the plan.
    const userInsert = db.prepare(
      `INSERT INTO users (id, email, name, handle, password_hash, email_verified, avatar_color, current_workspace_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const signupMail = (userId: string, name: string, email: string, at: number, delivery: 'sent' | 'retry' | 'failed') =>
      mail.run(
        newId('om'),
        'signup',
        userId,
        name,
        email,
        OPERATOR_EMAIL,
        `New sign-up: ${name}`,
        at,
        delivery === 'sent' ? at + 4000 : null,
        delivery === 'sent' ? 1 : delivery === 'retry' ? 2 : 6,
        delivery === 'sent' ? null : delivery === 'retry' ? 'mail_timeout' : 'mail_http_503',
      );
    let n = 0;
    for (const team of TEAMS) {
      const teamCreated = now - team.days * DAY_MS;
      const teamId = newId('w');
      db.prepare('INSERT INTO workspaces (id, name, handle, created_at) VALUES (?, ?, ?, ?)').run(teamId, team.name, team.name.toLowerCase().replace(/[^a-z0-9]+/g, '-'), teamCreated);
      const people: MemberRow[] = [];
      team.people.forEach((key, i) => {
        const userId = newId('u');
        const name = `${cap(key)} ${['Lee', 'Kim', 'Park', 'Costa', 'Novak'][(n + i) % 5]}`;
        const at = teamCreated + i * 2 * DAY_MS;
        const email = `${key}@${team.name.toLowerCase().replace(/[^a-z]+/g, '')}.example`;
        userInsert.run(userId, email, name, key, passwordHash, n % 7 === 3 ? 0 : 1, colorFor(key), teamId, at);
        const memberId = newId('mem');
        db.prepare(`INSERT INTO members (id, workspace_id, user_id, kind, role, name, handle, avatar_color, created_at) VALUES (?, ?, ?, 'user', ?, ?, ?, ?, ?)`).run(
          memberId,
          teamId,
          userId,
          i === 0 ? 'admin' : 'member',
          name,
          key,
          colorFor(key),
          at,
        );
        people.push(db.prepare('SELECT * FROM members WHERE id = ?').get(memberId) as MemberRow);
        signupMail(userId, name, email, at, n === 4 ? 'failed' : n === 9 ? 'retry' : 'sent');
        n++;
      });
      const agentId = newId('mem');
      db.prepare(
        `INSERT INTO members (id, workspace_id, kind, role, name, handle, avatar_color, agent_id, agent_status, created_at) VALUES (?, ?, 'agent', 'member', 'Helper', 'helper', ?, ?, 'active', ?)`,
      ).run(agentId, teamId, colorFor('helper'), newId('a'), teamCreated);
      const agent = db.prepare('SELECT * FROM members WHERE id = ?').get(agentId) as MemberRow;
      const convId = newId('c');
      db.prepare("INSERT INTO conversations (id, workspace_id, kind, name, topic, created_by, created_at) VALUES (?, ?, 'channel', 'general', NULL, ?, ?)").run(convId, teamId, people[0]!.id, teamCreated);
      for (const m of [...people, agent]) db.prepare("INSERT INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, 'member', ?)").run(convId, m.id, teamCreated);
      const conv = db.prepare('SELECT * FROM conversations WHERE id = ?').get(convId) as ConversationRow;
      // Messages spread over the team's life, more of them recently.
      const times = Array.from({ length: team.messages }, () => Math.max(teamCreated, now - Math.floor(Math.pow(random(), 2) * Math.min(team.days, 60) * DAY_MS) - 60_000)).sort((a, b) => a - b);
      for (const at of times) {
        const byAgent = random() < 0.25;
        const author = byAgent ? agent : people[Math.floor(random() * people.length)]!;
        postMessage(app, author, conv, { bodyMd: LINES[Math.floor(random() * LINES.length)]!, parentId: null, attachments: [], clientMessageId: null, at, quiet: true });
        if (byAgent) usage(teamId, at, 300 + Math.floor(random() * 600));
      }

      const trialEnds = teamCreated + 14 * DAY_MS;
      const base = {
        workspace_id: teamId,
        trial_ends_at: trialEnds,
        bots_trial_ends_at: teamCreated + 7 * DAY_MS,
        bots_trial_grant_micro: BOTS_TRIAL_GRANT_MICRO,
        updated_at: now,
        ended_at: null as number | null,
        subscribed_at: null as number | null,
        period_ends_at: null as number | null,
        included_micro: 0,
        included_expires_at: null as number | null,
        balance_micro: 0,
      };
      ledger.run(teamId, null, 'grant', BOTS_TRIAL_GRANT_MICRO, 0, 0, 0, 0, teamCreated);
      const paidMonths = (from: number, until: number) => {
        let at = from;
        for (; addMonth(at) <= until; at = addMonth(at)) payment.run(newId('pay', 20), teamId, 'subscription', team.people.length * SEAT_PRICE_MICRO, at);
        payment.run(newId('pay', 20), teamId, 'subscription', team.people.length * SEAT_PRICE_MICRO, at);
        return at;
      };
      if (team.state === 'active') {
        const last = paidMonths(trialEnds, now);
        account.run({ ...base, state: 'active', subscribed_at: trialEnds, period_ends_at: addMonth(last), included_micro: team.people.length * PER_SEAT_CREDIT_MICRO - 2_100_000, included_expires_at: addMonth(last), balance_micro: 5 * USD });
        payment.run(newId('pay', 20), teamId, 'topup', 5 * USD, now - 6 * DAY_MS);
        ledger.run(teamId, null, 'topup', 5 * USD, 0, 0, 0, 0, now - 6 * DAY_MS);
      } else if (team.state === 'past_due') {
        const last = paidMonths(trialEnds, now - 30 * DAY_MS);
        // The renewal five days ago failed; the retries run until the plan ends.
        account.run({ ...base, state: 'past_due', subscribed_at: trialEnds, period_ends_at: Math.max(addMonth(last), now - 5 * DAY_MS) });
      } else if (team.state === 'ended') {
        paidMonths(trialEnds, trialEnds);
        account.run({ ...base, state: 'expired', subscribed_at: trialEnds, ended_at: addMonth(trialEnds) });
      } else if (team.state === 'grace') {
        account.run({ ...base, state: 'grace' });
      } else {
        const left = team.days < 7 ? BOTS_TRIAL_GRANT_MICRO - 1_250_000 : 0;
        account.run({ ...base, state: 'trialing', included_micro: left, included_expires_at: left ? base.bots_trial_ends_at : null });
      }
      const admin = people[0]!;
      const adminEmail = db.prepare('SELECT email FROM users WHERE id = ?').pluck().get(admin.user_id) as string;
      for (const p of db.prepare('SELECT * FROM billing_payments WHERE workspace_id = ? ORDER BY paid_at DESC LIMIT 2').all(teamId) as { id: string; amount_micro: number; paid_at: number; kind: string }[]) {
        mail.run(newId('om'), 'billing', p.id, team.name, adminEmail, adminEmail, `Tidewren Team: payment of $${(p.amount_micro / USD).toFixed(2)} received`, p.paid_at, p.paid_at + 3000, 1, null);
      }
    }
    // A payment notice whose recipient stopped being an admin before it went out.
    const northwind = db.prepare("SELECT id FROM workspaces WHERE name = 'Northwind Ops'").pluck().get() as string;
    mail.run(newId('om'), 'billing', `${northwind}:due`, 'Northwind Ops', 'hana@northwindops.example', 'theo@northwindops.example', 'Your last payment failed', now - 2 * DAY_MS, null, 1, 'recipient_changed');

    for (const u of LONE_USERS) {
      const userId = newId('u');
      const at = now - u.days * DAY_MS;
      const name = cap(u.key);
      userInsert.run(userId, `${u.key}@mail.example`, name, u.key, passwordHash, u.verified ? 1 : 0, colorFor(u.key), null, at);
      signupMail(userId, name, `${u.key}@mail.example`, at, u.days === 1 ? 'retry' : 'sent');
    }
    // The demo people's own sign-up notices went out when the demo team was made.
    for (const u of db.prepare("SELECT id, name, email, created_at FROM users WHERE email LIKE '%@example.com' AND is_operator = 0").all() as { id: string; name: string; email: string; created_at: number }[]) {
      signupMail(u.id, u.name, u.email, u.created_at, 'sent');
    }
  })();
}
