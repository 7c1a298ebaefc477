import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { AdminDays, AdminMailRecord, AdminOverview, AdminSubscription, AdminTeamPage, AdminUserPage } from '@tidewren/protocol/src/admin.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { DAY_MS, iso, isoOrNull } from '../lib/time.js';
import { settleAll } from './billing.js';
import { listWorkspaces } from './bot-workspaces.js';
import type { UserRow } from './principal.js';

/**
 * The operators' figures: sign-ups, activity, AI spending, subscriptions and
 * notification mail across every team. Periods are Korean calendar days
 * (UTC+9, no daylight saving) ending today, today included.
 */

const KST_OFFSET_MS = 9 * 3600_000;
export const ADMIN_PAGE_SIZE = 25;
/** A mail that failed this many times waits for an operator. */
export const MAIL_MAX_ATTEMPTS = 6;

/**
 * The service's own operators (not team admins): an account named as operator
 * whose e-mail address is verified, as the console's refusal tells the user.
 */
export function isOperator(user: Pick<UserRow, 'is_operator' | 'email_verified'>): boolean {
  return !!user.is_operator && !!user.email_verified;
}

/** Everyone but an operator finds nothing under "/admin". */
export function requireOperator(user: UserRow): void {
  if (!isOperator(user)) fail(404, 'not_found');
}

/** The start of the period: midnight in Korea `days - 1` days before today. */
export function periodStart(now: number, days: number): number {
  const todayKst = Math.floor((now + KST_OFFSET_MS) / DAY_MS) * DAY_MS - KST_OFFSET_MS;
  return todayKst - (days - 1) * DAY_MS;
}

const kstDate = (ms: number) => new Date(ms + KST_OFFSET_MS).toISOString().slice(0, 10);

const HUMAN_MESSAGES = `SELECT m.created_at, m.member_id, c.workspace_id, mem.user_id FROM messages m
  JOIN conversations c ON c.id = m.conversation_id JOIN members mem ON mem.id = m.member_id
  WHERE m.deleted_at IS NULL AND mem.kind = 'user'`;

const count = (db: Database.Database, sql: string, ...args: unknown[]) => db.prepare(sql).pluck().get(...args) as number;

function subscriptionOf(state: string, subscribedAt: number | null): AdminSubscription {
  if (state === 'active') return 'active';
  if (state === 'past_due') return 'past_due';
  return subscribedAt !== null ? 'ended' : 'none';
}

interface MailRow {
  id: string;
  kind: 'signup' | 'billing';
  name: string;
  email: string;
  recipient: string;
  subject: string | null;
  created_at: number;
  sent_at: number | null;
  attempts: number;
  last_error: string | null;
}

/**
 * Writes a sign-up notice to each operator for every account made since the
 * last look, and hands it to the local mailbox (which always accepts).
 */
export function noticeSignups(app: FastifyInstance): void {
  const db = app.db;
  const now = app.clock();
  const operators = db.prepare('SELECT * FROM users WHERE is_operator = 1 AND email_verified = 1').all() as UserRow[];
  if (operators.length === 0) return;
  const fresh = db
    .prepare(
      `SELECT u.* FROM users u WHERE u.is_operator = 0 AND u.created_at > ? AND NOT EXISTS (SELECT 1 FROM ops_mail o WHERE o.kind = 'signup' AND o.ref = u.id)
        ORDER BY u.created_at LIMIT 200`,
    )
    .all(now - 30 * DAY_MS) as UserRow[];
  const insert = db.prepare(
    `INSERT OR IGNORE INTO ops_mail (id, kind, ref, name, email, recipient, subject, created_at, sent_at, attempts) VALUES (?, 'signup', ?, ?, ?, ?, ?, ?, ?, 1)`,
  );
  const outbox = db.prepare('INSERT INTO outbox_mail (to_email, subject, body, link, created_at) VALUES (?, ?, ?, NULL, ?)');
  db.transaction(() => {
    for (const u of fresh) {
      for (const op of operators) {
        const subject = `New sign-up: ${u.name}`;
        insert.run(newId('om'), u.id, u.name, u.email, op.email, subject, now, now);
        outbox.run(op.email, subject, `${u.name} <${u.email}> signed up.`, now);
      }
    }
  })();
}

function toMail(r: MailRow): AdminMailRecord {
  const out: AdminMailRecord = { id: r.id, name: r.name, email: r.email, recipient: r.recipient, kind: r.kind, createdAt: iso(r.created_at), attempts: r.attempts };
  if (r.subject) out.subject = r.subject;
  if (r.sent_at !== null) out.sentAt = iso(r.sent_at);
  if (r.last_error) out.lastError = r.last_error;
  return out;
}

export function overview(app: FastifyInstance, days: AdminDays): AdminOverview {
  const db = app.db;
  const now = app.clock();
  settleAll(db, now);
  noticeSignups(app);
  for (const id of db.prepare('SELECT DISTINCT owner_user_id FROM bot_computers').pluck().all() as string[]) listWorkspaces(db, id, now);
  const from = periodStart(now, days);

  const ledger = db
    .prepare(
      `SELECT COALESCE(SUM(input_tokens), 0) AS input, COALESCE(SUM(output_tokens), 0) AS output, COALESCE(SUM(cached_input_tokens), 0) AS cached,
              COALESCE(SUM(CASE WHEN kind = 'token' AND estimated = 1 THEN 1 ELSE 0 END), 0) AS estimated,
              COALESCE(SUM(CASE WHEN kind = 'token' THEN -amount_micro ELSE 0 END), 0) AS token,
              COALESCE(SUM(CASE WHEN kind = 'compute' THEN -amount_micro ELSE 0 END), 0) AS compute,
              COALESCE(SUM(CASE WHEN kind = 'topup' THEN amount_micro ELSE 0 END), 0) AS topup
         FROM credit_ledger WHERE created_at >= ? AND created_at <= ?`,
    )
    .get(from, now) as { input: number; output: number; cached: number; estimated: number; token: number; compute: number; topup: number };

  const signupsByDay = new Map<string, number>();
  for (const t of db.prepare('SELECT created_at FROM users WHERE created_at >= ? AND created_at <= ?').pluck().all(from, now) as number[]) {
    signupsByDay.set(kstDate(t), (signupsByDay.get(kstDate(t)) ?? 0) + 1);
  }
  const messagesByDay = new Map<string, number>();
  for (const t of db.prepare(`SELECT created_at FROM (${HUMAN_MESSAGES}) WHERE created_at >= ? AND created_at <= ?`).pluck().all(from, now) as number[]) {
    messagesByDay.set(kstDate(t), (messagesByDay.get(kstDate(t)) ?? 0) + 1);
  }
  const series = Array.from({ length: days }, (_, i) => {
    const date = kstDate(from + i * DAY_MS);
    return { date, signups: signupsByDay.get(date) ?? 0, humanMessages: messagesByDay.get(date) ?? 0 };
  });

  const subs = db.prepare('SELECT state, subscribed_at FROM billing_accounts').all() as { state: string; subscribed_at: number | null }[];
  const mailCounts = db
    .prepare(
      `SELECT COALESCE(SUM(CASE WHEN sent_at IS NULL AND attempts < ? THEN 1 ELSE 0 END), 0) AS pending,
              COALESCE(SUM(CASE WHEN sent_at IS NOT NULL THEN 1 ELSE 0 END), 0) AS sent,
              COALESCE(SUM(CASE WHEN sent_at IS NULL AND attempts >= ? THEN 1 ELSE 0 END), 0) AS failed FROM ops_mail`,
    )
    .get(MAIL_MAX_ATTEMPTS, MAIL_MAX_ATTEMPTS) as { pending: number; sent: number; failed: number };
  const recent = (db.prepare('SELECT * FROM ops_mail ORDER BY created_at DESC, id DESC LIMIT 20').all() as MailRow[]).map(toMail);

  return {
    days,
    generatedAt: iso(now),
    billingEnabled: app.settings.billingEnabled,
    mailConfigured: true,
    totals: {
      users: count(db, 'SELECT COUNT(*) FROM users'),
      newUsers: count(db, 'SELECT COUNT(*) FROM users WHERE created_at >= ? AND created_at <= ?', from, now),
      activeUsers: count(db, `SELECT COUNT(DISTINCT user_id) FROM (${HUMAN_MESSAGES}) WHERE created_at >= ?`, from),
      teams: count(db, 'SELECT COUNT(*) FROM workspaces'),
      activeTeams: count(db, `SELECT COUNT(DISTINCT workspace_id) FROM (${HUMAN_MESSAGES}) WHERE created_at >= ?`, from),
      humanMessages: count(db, `SELECT COUNT(*) FROM (${HUMAN_MESSAGES}) WHERE created_at >= ?`, from),
      botMessages: count(
        db,
        `SELECT COUNT(*) FROM messages m JOIN members mem ON mem.id = m.member_id WHERE m.deleted_at IS NULL AND mem.kind = 'agent' AND m.created_at >= ?`,
        from,
      ),
      verifiedUsers: count(db, 'SELECT COUNT(*) FROM users WHERE email_verified = 1'),
      activatedTeams: count(
        db,
        `SELECT COUNT(*) FROM workspaces w
          WHERE (SELECT COUNT(*) FROM members m WHERE m.workspace_id = w.id AND m.kind = 'user' AND m.removed_at IS NULL) >= 2
            AND EXISTS (SELECT 1 FROM (${HUMAN_MESSAGES}) h WHERE h.workspace_id = w.id)`,
      ),
      agents: count(db, "SELECT COUNT(*) FROM members WHERE kind = 'agent' AND removed_at IS NULL"),
      bots: count(db, 'SELECT COUNT(*) FROM bot_computer_bots WHERE deleted_at IS NULL'),
      runningWorkspaces: count(db, "SELECT COUNT(*) FROM bot_computers WHERE run_state IN ('running','starting')"),
      botWorkspaces: count(db, 'SELECT COUNT(*) FROM bot_computers'),
      inputTokens: ledger.input,
      outputTokens: ledger.output,
      cachedInputTokens: ledger.cached,
      estimatedEvents: ledger.estimated,
      tokenSpendMicro: ledger.token,
      computeSpendMicro: ledger.compute,
      topupMicro: ledger.topup,
    },
    series,
    subscriptions: {
      active: subs.filter((s) => s.state === 'active').length,
      pastDue: subs.filter((s) => s.state === 'past_due').length,
      ended: subs.filter((s) => subscriptionOf(s.state, s.subscribed_at) === 'ended').length,
    },
    mail: { ...mailCounts, recent },
  };
}

/** A LIKE pattern that matches the text anywhere, with the pattern characters taken literally. */
function contains(q: string): string {
  return `%${q.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export function customers(app: FastifyInstance, days: AdminDays, q: string, page: number): AdminTeamPage {
  const db = app.db;
  const now = app.clock();
  settleAll(db, now);
  const from = periodStart(now, days);
  const like = contains(q);
  // The owner is the team's earliest admin still in it.
  const owner = `(SELECT m.user_id FROM members m WHERE m.workspace_id = w.id AND m.kind = 'user' AND m.role = 'admin' AND m.removed_at IS NULL ORDER BY m.created_at, m.rowid LIMIT 1)`;
  const where = `FROM workspaces w LEFT JOIN users o ON o.id = ${owner} LEFT JOIN billing_accounts b ON b.workspace_id = w.id
    WHERE (@q = '' OR w.name LIKE @like ESCAPE '\\' OR o.name LIKE @like ESCAPE '\\' OR o.email LIKE @like ESCAPE '\\')`;
  const total = db.prepare(`SELECT COUNT(*) ${where}`).pluck().get({ q, like }) as number;
  const rows = db
    .prepare(
      `SELECT w.id, w.name, w.created_at, o.name AS owner_name, o.email AS owner_email,
              b.state, b.subscribed_at, COALESCE(b.included_micro, 0) + COALESCE(b.balance_micro, 0) AS available,
              (SELECT COUNT(*) FROM members m WHERE m.workspace_id = w.id AND m.kind = 'user' AND m.removed_at IS NULL) AS people,
              (SELECT COUNT(*) FROM members m WHERE m.workspace_id = w.id AND m.kind = 'agent' AND m.removed_at IS NULL) AS bots,
              (SELECT COUNT(DISTINCT h.user_id) FROM (${HUMAN_MESSAGES}) h WHERE h.workspace_id = w.id AND h.created_at >= @from) AS active_people,
              (SELECT COUNT(*) FROM messages msg JOIN conversations c ON c.id = msg.conversation_id
                 WHERE c.workspace_id = w.id AND msg.deleted_at IS NULL AND msg.created_at >= @from) AS messages,
              (SELECT COALESCE(SUM(input_tokens), 0) FROM credit_ledger l WHERE l.workspace_id = w.id AND l.created_at >= @from) AS input_tokens,
              (SELECT COALESCE(SUM(output_tokens), 0) FROM credit_ledger l WHERE l.workspace_id = w.id AND l.created_at >= @from) AS output_tokens,
              (SELECT COALESCE(SUM(-amount_micro), 0) FROM credit_ledger l WHERE l.workspace_id = w.id AND l.kind = 'token' AND l.created_at >= @from) AS spend
         ${where}
        ORDER BY w.created_at DESC, w.rowid DESC LIMIT @limit OFFSET @offset`,
    )
    .all({ from, q, like, limit: ADMIN_PAGE_SIZE, offset: (page - 1) * ADMIN_PAGE_SIZE }) as {
    id: string;
    name: string;
    created_at: number;
    owner_name: string | null;
    owner_email: string | null;
    state: string | null;
    subscribed_at: number | null;
    available: number;
    people: number;
    bots: number;
    active_people: number;
    messages: number;
    input_tokens: number;
    output_tokens: number;
    spend: number;
  }[];
  return {
    items: rows.map((r) => ({
      id: r.id,
      name: r.name,
      ...(r.owner_name !== null ? { ownerName: r.owner_name } : {}),
      ...(r.owner_email !== null ? { ownerEmail: r.owner_email } : {}),
      createdAt: iso(r.created_at),
      people: r.people,
      activePeople: r.active_people,
      bots: r.bots,
      messages: r.messages,
      inputTokens: r.input_tokens,
      outputTokens: r.output_tokens,
      spendMicro: r.spend,
      balanceMicro: r.available,
      subscription: subscriptionOf(r.state ?? 'trialing', r.subscribed_at),
    })),
    page,
    pageSize: ADMIN_PAGE_SIZE,
    total,
  };
}

export function users(app: FastifyInstance, days: AdminDays, q: string, page: number): AdminUserPage {
  const db = app.db;
  const now = app.clock();
  const from = periodStart(now, days);
  const like = contains(q);
  const where = `FROM users u WHERE (@q = '' OR u.name LIKE @like ESCAPE '\\' OR u.email LIKE @like ESCAPE '\\')`;
  const total = db.prepare(`SELECT COUNT(*) ${where}`).pluck().get({ q, like }) as number;
  const rows = db
    .prepare(
      `SELECT u.id, u.name, u.email, u.email_verified, u.created_at,
              (SELECT COUNT(*) FROM members m WHERE m.user_id = u.id AND m.removed_at IS NULL) AS teams,
              (SELECT MAX(h.created_at) FROM (${HUMAN_MESSAGES}) h WHERE h.user_id = u.id AND h.created_at >= @from) AS last_active
         ${where} ORDER BY u.created_at DESC, u.rowid DESC LIMIT @limit OFFSET @offset`,
    )
    .all({ q, like, from, limit: ADMIN_PAGE_SIZE, offset: (page - 1) * ADMIN_PAGE_SIZE }) as {
    id: string;
    name: string;
    email: string;
    email_verified: number;
    created_at: number;
    teams: number;
    last_active: number | null;
  }[];
  return {
    items: rows.map((r) => ({
      id: r.id,
      name: r.name,
      email: r.email,
      verified: !!r.email_verified,
      createdAt: iso(r.created_at),
      teams: r.teams,
      lastActiveAt: isoOrNull(r.last_active),
    })),
    page,
    pageSize: ADMIN_PAGE_SIZE,
    total,
  };
}
