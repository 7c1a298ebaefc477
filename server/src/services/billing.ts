import type Database from 'better-sqlite3';
import type { FastifyInstance } from 'fastify';
import type { BillingState, BillingStatus, Payment, PaymentKind, TopUpPack } from '@tidewren/protocol/src/billing.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { DAY_MS, iso, isoOrNull } from '../lib/time.js';
import { sendMail } from './accounts.js';
import type { MemberRow, UserRow } from './principal.js';

/** A dollar in micro-dollars. */
export const USD = 1_000_000;

/** The plan's price and what it includes, per billed person and month. */
export const SEAT_PRICE_MICRO = 8 * USD;
export const PER_SEAT_CREDIT_MICRO = 5 * USD;
export const TRIAL_DAYS = 14;
/** After the trial the team keeps writing this long before it turns read-only. */
export const GRACE_DAYS = 7;
/** A failed payment is retried this long before the plan ends. */
export const PAST_DUE_DAYS = 14;
export const BOTS_TRIAL_DAYS = 7;
export const BOTS_TRIAL_GRANT_MICRO = 10 * USD;
/** How long a checkout or portal page stays usable. */
export const CHECKOUT_LIFETIME_MS = 3600_000;

/** Token prices of the agents, in micro-dollars per token. */
const INPUT_TOKEN_MICRO = 3;
const OUTPUT_TOKEN_MICRO = 15;

export interface AccountRow {
  workspace_id: string;
  state: BillingState;
  trial_ends_at: number;
  period_ends_at: number | null;
  cancel_at_period_end: number;
  subscribed_at: number | null;
  ended_at: number | null;
  included_micro: number;
  included_expires_at: number | null;
  balance_micro: number;
  bots_trial_ends_at: number | null;
  bots_trial_grant_micro: number;
  updated_at: number;
}

export interface CheckoutRow {
  id: string;
  workspace_id: string;
  kind: 'subscription' | 'topup' | 'portal';
  start_now: number;
  amount_micro: number;
  created_by: string;
  status: 'open' | 'paid' | 'canceled';
  created_at: number;
  expires_at: number;
  finished_at: number | null;
}

interface PaymentRow {
  id: string;
  workspace_id: string;
  kind: PaymentKind;
  amount_micro: number;
  paid_at: number;
}

/** One calendar month later (UTC), the way a monthly plan renews. */
export function addMonth(ms: number): number {
  const d = new Date(ms);
  const day = d.getUTCDate();
  d.setUTCDate(1);
  d.setUTCMonth(d.getUTCMonth() + 1);
  const last = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 0)).getUTCDate();
  d.setUTCDate(Math.min(day, last));
  return d.getTime();
}

/** Billed people: the team's members and admins (guests and agents are free). */
export function seatCount(db: Database.Database, workspaceId: string): number {
  return db
    .prepare("SELECT COUNT(*) FROM members WHERE workspace_id = ? AND kind = 'user' AND role != 'guest' AND removed_at IS NULL")
    .pluck()
    .get(workspaceId) as number;
}

function ledger(db: Database.Database, workspaceId: string | null, userId: string | null, kind: string, amount: number, at: number, tokens?: { input: number; output: number; cached: number; estimated: boolean }): void {
  db.prepare(
    `INSERT INTO credit_ledger (workspace_id, user_id, kind, amount_micro, input_tokens, output_tokens, cached_input_tokens, estimated, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(workspaceId, userId, kind, amount, tokens?.input ?? 0, tokens?.output ?? 0, tokens?.cached ?? 0, tokens?.estimated ? 1 : 0, at);
}

function save(db: Database.Database, a: AccountRow): void {
  db.prepare(
    `UPDATE billing_accounts SET state = @state, trial_ends_at = @trial_ends_at, period_ends_at = @period_ends_at,
       cancel_at_period_end = @cancel_at_period_end, subscribed_at = @subscribed_at, ended_at = @ended_at,
       included_micro = @included_micro, included_expires_at = @included_expires_at, balance_micro = @balance_micro,
       bots_trial_ends_at = @bots_trial_ends_at, bots_trial_grant_micro = @bots_trial_grant_micro, updated_at = @updated_at
     WHERE workspace_id = @workspace_id`,
  ).run(a);
}

function recordPayment(db: Database.Database, workspaceId: string, kind: PaymentKind, amount: number, at: number): string {
  const id = newId('pay', 20);
  db.prepare('INSERT INTO billing_payments (id, workspace_id, kind, amount_micro, paid_at) VALUES (?, ?, ?, ?, ?)').run(id, workspaceId, kind, amount, at);
  return id;
}

/** Starts a paid period at `at`: one charge for every seat and the period's included credit. */
function startPeriod(db: Database.Database, a: AccountRow, at: number): string {
  const seats = seatCount(db, a.workspace_id);
  const paymentId = recordPayment(db, a.workspace_id, 'subscription', seats * SEAT_PRICE_MICRO, at);
  a.state = 'active';
  a.period_ends_at = addMonth(at);
  a.included_micro = seats * PER_SEAT_CREDIT_MICRO;
  a.included_expires_at = a.period_ends_at;
  ledger(db, a.workspace_id, null, 'included', a.included_micro, at);
  return paymentId;
}

/**
 * Brings an account up to `now`: the trial ends into the grace period and then
 * read-only, a paid period renews (the stand-in card is always accepted) or,
 * when cancelled, ends; included credit lapses at its reset date. Events are
 * applied in time order, so an account left alone for months settles the same
 * way as one read every day.
 */
function settle(db: Database.Database, a: AccountRow, now: number): boolean {
  let changed = false;
  for (let guard = 0; guard < 120; guard++) {
    const events: { at: number; run: () => void }[] = [];
    if (a.state === 'trialing') events.push({ at: a.trial_ends_at, run: () => void (a.state = 'grace') });
    if (a.state === 'grace') {
      events.push({
        at: a.trial_ends_at + GRACE_DAYS * DAY_MS,
        run: () => {
          a.state = 'expired';
          if (a.subscribed_at !== null) a.ended_at = a.trial_ends_at + GRACE_DAYS * DAY_MS;
        },
      });
    }
    if (a.state === 'active' && a.period_ends_at !== null) {
      const at = a.period_ends_at;
      events.push({
        at,
        run: () => {
          if (a.cancel_at_period_end) {
            a.state = 'expired';
            a.ended_at = at;
            a.period_ends_at = null;
            a.cancel_at_period_end = 0;
          } else {
            startPeriod(db, a, at);
          }
        },
      });
    }
    if (a.state === 'past_due' && a.period_ends_at !== null) {
      const at = a.period_ends_at + PAST_DUE_DAYS * DAY_MS;
      events.push({
        at,
        run: () => {
          a.state = 'expired';
          a.ended_at = at;
          a.period_ends_at = null;
        },
      });
    }
    if (a.included_expires_at !== null) {
      events.push({
        at: a.included_expires_at,
        run: () => {
          a.included_micro = 0;
          a.included_expires_at = null;
        },
      });
    }
    const due = events.filter((e) => e.at <= now).sort((x, y) => x.at - y.at)[0];
    if (!due) break;
    due.run();
    changed = true;
  }
  if (changed) {
    a.updated_at = now;
    save(db, a);
  }
  return changed;
}

/**
 * The team's billing account, made on first use from the team's creation time
 * (trial and the free AI week start then), and settled to `now`.
 */
export function loadAccount(db: Database.Database, workspaceId: string, now: number): AccountRow {
  let a = db.prepare('SELECT * FROM billing_accounts WHERE workspace_id = ?').get(workspaceId) as AccountRow | undefined;
  if (!a) {
    const created = db.prepare('SELECT created_at FROM workspaces WHERE id = ?').pluck().get(workspaceId) as number | undefined;
    if (created === undefined) return fail(404, 'not_found');
    const botsEnd = created + BOTS_TRIAL_DAYS * DAY_MS;
    db.prepare(
      `INSERT INTO billing_accounts (workspace_id, state, trial_ends_at, included_micro, included_expires_at, bots_trial_ends_at, bots_trial_grant_micro, updated_at)
       VALUES (?, 'trialing', ?, ?, ?, ?, ?, ?)`,
    ).run(workspaceId, created + TRIAL_DAYS * DAY_MS, BOTS_TRIAL_GRANT_MICRO, botsEnd, botsEnd, BOTS_TRIAL_GRANT_MICRO, created);
    ledger(db, workspaceId, null, 'grant', BOTS_TRIAL_GRANT_MICRO, created);
    a = db.prepare('SELECT * FROM billing_accounts WHERE workspace_id = ?').get(workspaceId) as AccountRow;
  }
  settle(db, a, now);
  return a;
}

/**
 * Whether the team has a paid plan that still charges: active or awaiting a
 * failed payment, and not set to end with its period. A team that never had a
 * billing account has none (nothing is made here).
 */
export function chargesPaidPlan(db: Database.Database, workspaceId: string, now: number): boolean {
  const exists = db.prepare('SELECT 1 FROM billing_accounts WHERE workspace_id = ?').get(workspaceId);
  if (!exists) return false;
  const a = loadAccount(db, workspaceId, now);
  return (a.state === 'active' || a.state === 'past_due') && !a.cancel_at_period_end;
}

/** Settles every team's account (the operator figures read them all). */
export function settleAll(db: Database.Database, now: number): void {
  const ids = db.prepare('SELECT id FROM workspaces').pluck().all() as string[];
  db.transaction(() => {
    for (const id of ids) loadAccount(db, id, now);
  })();
}

/** A read-only team: its trial and grace period are over, or its plan ended. */
export function isReadOnly(db: Database.Database, workspaceId: string, now: number): boolean {
  return loadAccount(db, workspaceId, now).state === 'expired';
}

/** The viewer's member of the team, or 404 as for a team that does not exist. */
export function teamMember(db: Database.Database, user: UserRow, teamId: string): MemberRow {
  const m = db.prepare('SELECT * FROM members WHERE workspace_id = ? AND user_id = ? AND removed_at IS NULL').get(teamId, user.id) as MemberRow | undefined;
  return m ?? fail(404, 'not_found');
}

export function requireBillingAdmin(member: MemberRow): void {
  if (member.role !== 'admin') fail(403, 'forbidden');
}

export function billingStatus(db: Database.Database, a: AccountRow, member: MemberRow): BillingStatus {
  const admin = member.role === 'admin';
  const subscribed = a.state === 'active' || a.state === 'past_due';
  return {
    chat: {
      state: a.state,
      canChange: admin,
      canManage: admin && subscribed,
      seats: seatCount(db, a.workspace_id),
      seatPriceMicro: SEAT_PRICE_MICRO,
      trialEndsAt: a.state === 'trialing' || a.state === 'grace' ? iso(a.trial_ends_at) : null,
      renewsAt: subscribed ? isoOrNull(a.period_ends_at) : null,
      cancelAtPeriodEnd: !!a.cancel_at_period_end,
    },
    credit: {
      includedMicro: a.included_micro,
      includedExpiresAt: isoOrNull(a.included_expires_at),
      balanceMicro: a.balance_micro,
      perSeatMicro: PER_SEAT_CREDIT_MICRO,
    },
    bots: { trialEndsAt: isoOrNull(a.bots_trial_ends_at), trialGrantMicro: a.bots_trial_grant_micro },
  };
}

export function receiptUrl(host: string, paymentId: string): string {
  return `https://${host}/pay/receipt/${encodeURIComponent(paymentId)}`;
}

export const HISTORY_PAGE = 10;

/** The cursor of a history page: the last payment's time and id. */
export function historyCursor(p: { paid_at: number; id: string }): string {
  return Buffer.from(`${p.paid_at}:${p.id}`, 'utf8').toString('base64url');
}

export function parseHistoryCursor(text: string): { paidAt: number; id: string } | null {
  const m = /^(\d{1,16}):([A-Za-z0-9_-]{1,64})$/.exec(Buffer.from(text, 'base64url').toString('utf8'));
  return m ? { paidAt: Number(m[1]), id: m[2]! } : null;
}

/** Payments newest first, `HISTORY_PAGE` at a time. */
export function paymentPage(db: Database.Database, workspaceId: string, after: { paidAt: number; id: string } | null, host: string): { items: Payment[]; nextCursor: string | null } {
  const rows = (
    after
      ? db
          .prepare('SELECT * FROM billing_payments WHERE workspace_id = ? AND (paid_at < ? OR (paid_at = ? AND id < ?)) ORDER BY paid_at DESC, id DESC LIMIT ?')
          .all(workspaceId, after.paidAt, after.paidAt, after.id, HISTORY_PAGE + 1)
      : db.prepare('SELECT * FROM billing_payments WHERE workspace_id = ? ORDER BY paid_at DESC, id DESC LIMIT ?').all(workspaceId, HISTORY_PAGE + 1)
  ) as PaymentRow[];
  const page = rows.slice(0, HISTORY_PAGE);
  return {
    items: page.map((p) => ({ id: p.id, kind: p.kind, paidAt: iso(p.paid_at), amountMicro: p.amount_micro, receiptUrl: receiptUrl(host, p.id) })),
    nextCursor: rows.length > HISTORY_PAGE ? historyCursor(page[page.length - 1]!) : null,
  };
}

export function loadPayment(db: Database.Database, id: string): (PaymentRow & { team_name: string }) | undefined {
  return db
    .prepare('SELECT p.*, w.name AS team_name FROM billing_payments p JOIN workspaces w ON w.id = p.workspace_id WHERE p.id = ?')
    .get(id) as (PaymentRow & { team_name: string }) | undefined;
}

function openCheckout(db: Database.Database, row: Omit<CheckoutRow, 'id' | 'status' | 'finished_at'>): CheckoutRow {
  const id = newId('co', 24);
  db.prepare(
    `INSERT INTO billing_checkouts (id, workspace_id, kind, start_now, amount_micro, created_by, created_at, expires_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, row.workspace_id, row.kind, row.start_now, row.amount_micro, row.created_by, row.created_at, row.expires_at);
  return loadCheckout(db, id)!;
}

export function loadCheckout(db: Database.Database, id: string): CheckoutRow | undefined {
  return db.prepare('SELECT * FROM billing_checkouts WHERE id = ?').get(id) as CheckoutRow | undefined;
}

/**
 * A subscription checkout. A team that pays already is refused; an open
 * checkout of the team is answered again rather than opening a second one, so
 * that two clicks cannot subscribe twice.
 */
export function subscriptionCheckout(db: Database.Database, a: AccountRow, userId: string, startNow: boolean, now: number): CheckoutRow {
  if (a.state === 'active' || a.state === 'past_due') return fail(409, 'already_subscribed');
  const open = db
    .prepare("SELECT * FROM billing_checkouts WHERE workspace_id = ? AND kind = 'subscription' AND status = 'open' AND expires_at > ? ORDER BY created_at DESC LIMIT 1")
    .get(a.workspace_id, now) as CheckoutRow | undefined;
  const charged = a.state !== 'trialing' || startNow;
  if (open && !!open.start_now === startNow) return open;
  if (open) db.prepare("UPDATE billing_checkouts SET status = 'canceled', finished_at = ? WHERE id = ?").run(now, open.id);
  return openCheckout(db, {
    workspace_id: a.workspace_id,
    kind: 'subscription',
    start_now: startNow ? 1 : 0,
    amount_micro: charged ? seatCount(db, a.workspace_id) * SEAT_PRICE_MICRO : 0,
    created_by: userId,
    created_at: now,
    expires_at: now + CHECKOUT_LIFETIME_MS,
  });
}

export function topUpCheckout(db: Database.Database, a: AccountRow, userId: string, pack: TopUpPack, now: number): CheckoutRow {
  return openCheckout(db, {
    workspace_id: a.workspace_id,
    kind: 'topup',
    start_now: 0,
    amount_micro: pack * USD,
    created_by: userId,
    created_at: now,
    expires_at: now + CHECKOUT_LIFETIME_MS,
  });
}

export function portalSession(db: Database.Database, a: AccountRow, userId: string, now: number): CheckoutRow {
  if (a.state !== 'active' && a.state !== 'past_due') return fail(409, 'not_subscribed');
  return openCheckout(db, { workspace_id: a.workspace_id, kind: 'portal', start_now: 0, amount_micro: 0, created_by: userId, created_at: now, expires_at: now + CHECKOUT_LIFETIME_MS });
}

export type CheckoutOutcome = 'paid' | 'canceled' | 'expired';

/** Tells the team's members that its billing changed, and mails its verified admins a payment notice. */
function afterChange(app: FastifyInstance, workspaceId: string, paymentId: string | null): void {
  app.hub.publish({ type: 'billing.updated', teamId: workspaceId }, { workspaceId });
  if (paymentId) billingNotice(app, paymentId);
}

/**
 * "Pay" or "Cancel" on a checkout page. Paying applies the checkout once: a
 * subscription begins (at once, or at the end of the trial when it was not
 * started now), a top-up adds its credit. A checkout already paid stays paid.
 */
export function finishCheckout(app: FastifyInstance, id: string, action: 'pay' | 'cancel'): CheckoutOutcome | null {
  const db = app.db;
  const now = app.clock();
  const result = db.transaction((): { outcome: CheckoutOutcome; applied?: { workspaceId: string; paymentId: string | null } } | null => {
    const c = loadCheckout(db, id);
    if (!c || c.kind === 'portal') return null;
    if (c.status === 'paid') return { outcome: 'paid' };
    if (c.status === 'canceled') return { outcome: 'canceled' };
    if (c.expires_at <= now) return { outcome: 'expired' };
    const close = (status: 'paid' | 'canceled') =>
      db.prepare('UPDATE billing_checkouts SET status = ?, finished_at = ? WHERE id = ?').run(status, now, id);
    if (action === 'cancel') {
      close('canceled');
      return { outcome: 'canceled' };
    }
    const a = loadAccount(db, c.workspace_id, now);
    let paymentId: string | null = null;
    if (c.kind === 'topup') {
      a.balance_micro += c.amount_micro;
      paymentId = recordPayment(db, a.workspace_id, 'topup', c.amount_micro, now);
      ledger(db, a.workspace_id, null, 'topup', c.amount_micro, now);
    } else {
      if (a.state === 'active' || a.state === 'past_due') {
        // Subscribed through another checkout in the meantime: this one is void.
        close('canceled');
        return { outcome: 'canceled' };
      }
      if (a.state === 'trialing' && !c.start_now) {
        // The first charge falls due when the trial ends.
        a.state = 'active';
        a.period_ends_at = a.trial_ends_at;
      } else {
        paymentId = startPeriod(db, a, now);
      }
      a.subscribed_at ??= now;
      a.ended_at = null;
      a.cancel_at_period_end = 0;
    }
    a.updated_at = now;
    save(db, a);
    close('paid');
    return { outcome: 'paid', applied: { workspaceId: a.workspace_id, paymentId } };
  })();
  if (result?.applied) afterChange(app, result.applied.workspaceId, result.applied.paymentId);
  return result?.outcome ?? null;
}

export type PortalAction = 'cancel' | 'resume' | 'pay';

/** An action on the billing portal page: cancel at the period's end, take that back, or pay a failed renewal. */
export function portalAction(app: FastifyInstance, sessionId: string, action: PortalAction): AccountRow | null {
  const db = app.db;
  const now = app.clock();
  const result = db.transaction((): { account: AccountRow; changed: boolean; paymentId: string | null } | null => {
    const s = loadCheckout(db, sessionId);
    if (!s || s.kind !== 'portal' || s.expires_at <= now) return null;
    const account = loadAccount(db, s.workspace_id, now);
    let paymentId: string | null = null;
    if (action === 'pay' && account.state === 'past_due') {
      paymentId = startPeriod(db, account, now);
    } else if (action === 'cancel' && account.state === 'active' && !account.cancel_at_period_end) {
      account.cancel_at_period_end = 1;
    } else if (action === 'resume' && account.state === 'active' && account.cancel_at_period_end) {
      account.cancel_at_period_end = 0;
    } else {
      return { account, changed: false, paymentId: null };
    }
    account.updated_at = now;
    save(db, account);
    return { account, changed: true, paymentId };
  })();
  if (result?.changed) afterChange(app, result.account.workspace_id, result.paymentId);
  return result?.account ?? null;
}

/** The open portal session's team, or null when it is unknown or has expired. */
export function portalSessionTeam(db: Database.Database, sessionId: string, now: number): string | null {
  const s = loadCheckout(db, sessionId);
  return s && s.kind === 'portal' && s.expires_at > now ? s.workspace_id : null;
}

/**
 * Spends team credit: included credit first, then bought credit, never below
 * zero; the whole use is written to the ledger (what was used, not only what
 * was covered).
 */
export function spendCredit(db: Database.Database, workspaceId: string, amount: number, now: number, tokens: { input: number; output: number; cached: number; estimated: boolean }): void {
  db.transaction(() => {
    const a = loadAccount(db, workspaceId, now);
    const fromIncluded = Math.min(a.included_micro, amount);
    a.included_micro -= fromIncluded;
    a.balance_micro -= Math.min(a.balance_micro, amount - fromIncluded);
    a.updated_at = now;
    save(db, a);
    ledger(db, workspaceId, null, 'token', -amount, now, tokens);
  })();
}

/** The usage an agent's reply is charged for, estimated from its text and the conversation before it. */
export function estimateReplyTokens(replyText: string, contextChars: number): { input: number; output: number; cached: number } {
  const input = 800 + Math.ceil(contextChars / 4);
  const cached = Math.floor(input / 2);
  return { input, output: Math.max(1, Math.ceil(replyText.length / 4)), cached };
}

export function tokenCost(t: { input: number; output: number; cached: number }): number {
  // Cached input is charged at a tenth of the input price.
  return (t.input - t.cached) * INPUT_TOKEN_MICRO + Math.ceil((t.cached * INPUT_TOKEN_MICRO) / 10) + t.output * OUTPUT_TOKEN_MICRO;
}

/** Charges the team for each agent reply (billing on or off, usage is recorded). */
export function watchAgentUsage(app: FastifyInstance): void {
  app.messageListeners.push((author, conversation, message) => {
    if (author.kind !== 'agent') return;
    const context = app.db
      .prepare('SELECT COALESCE(SUM(LENGTH(body_md)), 0) FROM (SELECT body_md FROM messages WHERE conversation_id = ? AND deleted_at IS NULL ORDER BY seq DESC LIMIT 20)')
      .pluck()
      .get(conversation.id) as number;
    const tokens = estimateReplyTokens(message.bodyMd, context);
    spendCredit(app.db, conversation.workspace_id, tokenCost(tokens), app.clock(), { ...tokens, estimated: true });
  });
}

/** Mails a payment notice to each verified admin of the team (through the local mailbox) and records it for the operators. */
export function billingNotice(app: FastifyInstance, paymentId: string): void {
  const db = app.db;
  const p = loadPayment(db, paymentId);
  if (!p) return;
  const admins = db
    .prepare("SELECT u.* FROM members m JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? AND m.role = 'admin' AND m.removed_at IS NULL AND u.email_verified = 1")
    .all(p.workspace_id) as UserRow[];
  const dollars = (p.amount_micro / USD).toFixed(2);
  const subject = p.kind === 'subscription' ? `Tidewren Team: payment of $${dollars} received` : `Tidewren credit: $${dollars} added`;
  const now = app.clock();
  for (const admin of admins) {
    sendMail(app, admin.email, subject, `Hello ${admin.name},\n\nWe received $${dollars} for ${p.team_name}.\n`, receiptUrl(app.settings.receiptHost, p.id));
    db.prepare(
      `INSERT OR IGNORE INTO ops_mail (id, kind, ref, name, email, recipient, subject, created_at, sent_at, attempts)
       VALUES (?, 'billing', ?, ?, ?, ?, ?, ?, ?, 1)`,
    ).run(newId('om'), p.id, p.team_name, admin.email, admin.email, subject, now, now);
  }
}
