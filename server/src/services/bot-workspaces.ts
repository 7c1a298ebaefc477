import type Database from 'better-sqlite3';
import {
  BOT_MODELS,
  specIsValid,
  maxSlots,
  type BotWorkspace,
  type RunMode,
  type WorkspaceRunState,
  type WorkspaceOptions,
  type WorkspacePlan,
  type WorkspaceQuote,
  type WorkspaceSpec,
} from '@tidewren/protocol/src/billing.js';
import { fail } from '../lib/errors.js';
import { newId } from '../lib/ids.js';
import { DAY_MS } from '../lib/time.js';
import { USD } from './billing.js';

/**
 * Bot workspaces: the virtual computers of one person's account that run
 * their bots, paid from that person's wallet. The machines themselves are
 * simulated: a start takes `START_MS`, an eco workspace stops after its idle
 * minutes without use, and running time is charged to the wallet as it is read.
 */

export const WORKSPACE_OPTIONS: WorkspaceOptions = {
  tiers: {
    vcpu: [1, 2, 4, 8],
    memMb: [2048, 4096, 8192, 16384],
    diskGb: { min: 10, max: 200, step: 10 },
    slots: { min: 1, max: 20, per: { memMb: 2048, slots: 5 } },
  },
  lowest: { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 },
  botModels: [...BOT_MODELS],
};

export const START_MS = 20_000;
export const TRIAL_DAYS = 7;
/** After a trial ends without credit, the workspace keeps its data this long before it is suspended. */
export const GRACE_DAYS = 3;
/** Without a trial, a further workspace needs this much in the wallet. */
export const CREATE_MIN_BALANCE = 20 * USD;
export const MAX_WORKSPACES = 5;
export const MAX_BOTS = 40;
export const MAX_NAME = 60;
export const DEFAULT_IDLE_MINUTES = 30;
export const IDLE_CHOICES = [5, 10, 30, 60, 120, 240];
export const MASCOTS = ['original', 'blue', 'green', 'pink', 'purple', 'black'];

/** Hourly prices in micro-dollars; a month is 730 hours. */
const CORE_HOUR = 6000;
const GIB_HOUR = 3000;
const DISK_GB_HOUR = 50;
const SLOT_HOUR = 400;
const MONTH_HOURS = 730;

export interface WorkspaceRow {
  id: string;
  owner_user_id: string;
  /** The last state worked out (or written by a caller that has no start time). */
  run_state: string;
  name: string;
  plan: 'trial' | 'active';
  trial_ends_at: number | null;
  vcpu: number;
  mem_mb: number;
  disk_gb: number;
  slots: number;
  run_mode: RunMode;
  idle_minutes: number;
  started_at: number | null;
  active_at: number | null;
  billed_until: number;
  created_at: number;
}

export interface BotRow {
  id: string;
  computer_id: string;
  deleted_at: number | null;
  name: string;
  model: string;
  mascot_variant: string;
  created_at: number;
}

export function hourlyPrice(spec: WorkspaceSpec): number {
  return spec.vcpu * CORE_HOUR + Math.round((spec.memMb / 1024) * GIB_HOUR) + spec.diskGb * DISK_GB_HOUR + spec.slots * SLOT_HOUR;
}

export function quote(spec: WorkspaceSpec): WorkspaceQuote {
  if (!specIsValid(WORKSPACE_OPTIONS, spec)) return fail(400, 'invalid_spec');
  const hour = hourlyPrice(spec);
  return { hourMicros: hour, monthMicros: hour * MONTH_HOURS };
}

const specOf = (w: WorkspaceRow): WorkspaceSpec => ({ vcpu: w.vcpu, memMb: w.mem_mb, diskGb: w.disk_gb, slots: w.slots });

export function walletBalance(db: Database.Database, userId: string): number {
  return (db.prepare('SELECT balance_micro FROM bot_wallets WHERE user_id = ?').pluck().get(userId) as number | undefined) ?? 0;
}

function ensureWallet(db: Database.Database, userId: string): void {
  db.prepare('INSERT OR IGNORE INTO bot_wallets (user_id) VALUES (?)').run(userId);
}

/** The plan as it stands at `now`: a trial runs out into a grace period, and a workspace without credit is suspended. */
export function planAt(w: WorkspaceRow, balance: number, now: number): WorkspacePlan {
  if (w.plan === 'trial' && w.trial_ends_at !== null) {
    if (now < w.trial_ends_at) return 'trial';
    if (balance > 0) return 'active';
    return now < w.trial_ends_at + GRACE_DAYS * DAY_MS ? 'grace' : 'suspended';
  }
  return balance > 0 ? 'active' : 'suspended';
}

/** When the machine stops by itself (eco mode's idle shutdown), or null while it stays on. */
function stopsAt(w: WorkspaceRow): number | null {
  if (w.started_at === null) return w.run_state === 'running' ? null : w.created_at;
  if (w.run_mode === 'always_on') return null;
  return Math.max(w.active_at ?? w.started_at, w.started_at + START_MS) + w.idle_minutes * 60_000;
}

export function runStateAt(w: WorkspaceRow, plan: WorkspacePlan, now: number): WorkspaceRunState {
  if (plan === 'suspended') return 'stopped';
  if (w.started_at === null) return w.run_state === 'running' || w.run_state === 'starting' ? w.run_state : 'stopped';
  if (now < w.started_at + START_MS) return 'starting';
  const stop = stopsAt(w);
  return stop === null || now < stop ? 'running' : 'stopped';
}

/**
 * Charges the wallet for the time since the workspace was last billed: the
 * full price while the machine ran, the disk alone while it was stopped;
 * nothing during a trial, a grace period or a suspension.
 */
function meter(db: Database.Database, w: WorkspaceRow, now: number): void {
  const billedUntil = Math.max(w.billed_until, w.created_at);
  if (now <= billedUntil) return;
  const from = Math.max(billedUntil, w.plan === 'trial' && w.trial_ends_at !== null ? w.trial_ends_at : w.billed_until);
  let charge = 0;
  if (from < now && planAt(w, walletBalance(db, w.owner_user_id), from) === 'active') {
    const runFrom = w.started_at ?? (w.run_state === 'running' ? from : now);
    const runTo = Math.min(now, stopsAt(w) ?? now);
    const running = Math.max(0, Math.min(runTo, now) - Math.max(runFrom, from));
    const full = hourlyPrice(specOf(w));
    const disk = w.disk_gb * DISK_GB_HOUR;
    charge = Math.floor((running * full + (now - from - running) * disk) / 3600_000);
  }
  db.prepare('UPDATE bot_computers SET billed_until = ? WHERE id = ?').run(now, w.id);
  w.billed_until = now;
  if (charge > 0) {
    ensureWallet(db, w.owner_user_id);
    db.prepare('UPDATE bot_wallets SET balance_micro = balance_micro - ? WHERE user_id = ?').run(charge, w.owner_user_id);
    db.prepare("INSERT INTO credit_ledger (user_id, kind, amount_micro, created_at) VALUES (?, 'compute', ?, ?)").run(w.owner_user_id, -charge, now);
  }
}

function loadAll(db: Database.Database, userId: string): WorkspaceRow[] {
  return db.prepare('SELECT * FROM bot_computers WHERE owner_user_id = ? ORDER BY created_at, rowid').all(userId) as WorkspaceRow[];
}

/** Bills every workspace of the user up to `now`. */
export function settleWallet(db: Database.Database, userId: string, now: number): void {
  db.transaction(() => {
    for (const w of loadAll(db, userId)) meter(db, w, now);
  })();
}

function botsOf(db: Database.Database, workspaceId: string): BotRow[] {
  return db.prepare('SELECT * FROM bot_computer_bots WHERE computer_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid').all(workspaceId) as BotRow[];
}

function toWorkspace(db: Database.Database, w: WorkspaceRow, balance: number, now: number): BotWorkspace {
  const plan = planAt(w, balance, now);
  const bots = botsOf(db, w.id);
  const runState = runStateAt(w, plan, now);
  // Kept in the row too, for the readers that list computers without working it out (bot sources).
  if (runState !== w.run_state && w.started_at !== null) db.prepare('UPDATE bot_computers SET run_state = ? WHERE id = ?').run(runState, w.id);
  return {
    id: w.id,
    name: w.name,
    runState,
    plan,
    vcpu: w.vcpu,
    memMb: w.mem_mb,
    diskGb: w.disk_gb,
    slots: w.slots,
    botCount: bots.length,
    runMode: w.run_mode,
    idleMinutes: w.idle_minutes,
    bots: bots.map((b) => ({ id: b.id, name: b.name, model: b.model, mascotVariant: b.mascot_variant })),
  };
}

export function listWorkspaces(db: Database.Database, userId: string, now: number): BotWorkspace[] {
  settleWallet(db, userId, now);
  const balance = walletBalance(db, userId);
  return loadAll(db, userId).map((w) => toWorkspace(db, w, balance, now));
}

/** Every bot of the user's workspaces, for linking into a team. */
export function listUserBots(db: Database.Database, userId: string): (BotRow & { workspace_name: string })[] {
  return db
    .prepare(
      `SELECT b.*, w.name AS workspace_name FROM bot_computer_bots b JOIN bot_computers w ON w.id = b.computer_id
        WHERE w.owner_user_id = ? AND b.deleted_at IS NULL ORDER BY w.created_at, b.created_at, b.rowid`,
    )
    .all(userId) as (BotRow & { workspace_name: string })[];
}

/** The user's workspace, billed up to now; another person's answers 404 like one that does not exist. */
function owned(db: Database.Database, userId: string, id: string, now: number): WorkspaceRow {
  const w = db.prepare('SELECT * FROM bot_computers WHERE id = ? AND owner_user_id = ?').get(id, userId) as WorkspaceRow | undefined;
  if (!w) return fail(404, 'not_found');
  meter(db, w, now);
  return w;
}

/** A change needs a workspace that is neither suspended nor in the middle of starting. */
function changeable(db: Database.Database, w: WorkspaceRow, now: number): { plan: WorkspacePlan; state: WorkspaceRunState } {
  const plan = planAt(w, walletBalance(db, w.owner_user_id), now);
  if (plan === 'suspended') fail(409, 'workspace_inactive');
  const state = runStateAt(w, plan, now);
  if (state === 'starting') fail(409, 'busy');
  return { plan, state };
}

export function workspaceName(raw: string): string {
  const name = raw.trim();
  if (name.length < 1 || name.length > MAX_NAME || /[\u0000-\u001f\u007f]/.test(name)) return fail(400, 'invalid_name');
  return name;
}

function nameFree(db: Database.Database, userId: string, name: string, exceptId: string | null): void {
  const taken = db.prepare('SELECT id FROM bot_computers WHERE owner_user_id = ? AND name = ? COLLATE NOCASE').pluck().get(userId, name) as string | undefined;
  if (taken && taken !== exceptId) fail(409, 'name_taken');
}

/**
 * A new workspace, started at once. The account's first workspace is a
 * trial (eco mode only); any further one needs `CREATE_MIN_BALANCE` in the
 * wallet.
 */
export function createWorkspace(db: Database.Database, userId: string, input: WorkspaceSpec & { name: string; runMode: RunMode }, now: number): WorkspaceRow {
  const name = workspaceName(input.name);
  const spec: WorkspaceSpec = { vcpu: input.vcpu, memMb: input.memMb, diskGb: input.diskGb, slots: input.slots };
  if (!specIsValid(WORKSPACE_OPTIONS, spec)) fail(400, 'invalid_spec');
  return db.transaction(() => {
    settleWallet(db, userId, now);
    ensureWallet(db, userId);
    nameFree(db, userId, name, null);
    const count = db.prepare('SELECT COUNT(*) FROM bot_computers WHERE owner_user_id = ?').pluck().get(userId) as number;
    if (count >= MAX_WORKSPACES) fail(409, 'workspace_limit');
    const trial = !(db.prepare('SELECT trial_used FROM bot_wallets WHERE user_id = ?').pluck().get(userId) as number);
    if (trial && input.runMode === 'always_on') fail(400, 'trial_is_eco');
    if (!trial && walletBalance(db, userId) < CREATE_MIN_BALANCE) fail(402, 'insufficient_balance');
    const id = newId('bw');
    db.prepare(
      `INSERT INTO bot_computers (id, owner_user_id, name, run_state, plan, trial_ends_at, vcpu, mem_mb, disk_gb, slots, run_mode, idle_minutes, started_at, active_at, billed_until, created_at)
       VALUES (?, ?, ?, 'starting', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(id, userId, name, trial ? 'trial' : 'active', trial ? now + TRIAL_DAYS * DAY_MS : null, spec.vcpu, spec.memMb, spec.diskGb, spec.slots, input.runMode, DEFAULT_IDLE_MINUTES, now, now, now, now);
    if (trial) db.prepare('UPDATE bot_wallets SET trial_used = 1 WHERE user_id = ?').run(userId);
    return db.prepare('SELECT * FROM bot_computers WHERE id = ?').get(id) as WorkspaceRow;
  })();
}

export type WorkspacePatch = { runMode: RunMode } | { idleMinutes: number } | { name: string };

export function patchWorkspace(db: Database.Database, userId: string, id: string, patch: WorkspacePatch, now: number): void {
  db.transaction(() => {
    const w = owned(db, userId, id, now);
    if ('name' in patch) {
      const name = workspaceName(patch.name);
      nameFree(db, userId, name, w.id);
      db.prepare('UPDATE bot_computers SET name = ? WHERE id = ?').run(name, w.id);
      return;
    }
    const { plan, state } = changeable(db, w, now);
    if ('runMode' in patch) {
      if (patch.runMode === 'always_on' && plan === 'trial') fail(400, 'trial_is_eco');
      // Going always-on starts a stopped machine; going eco counts the idle time from now.
      const start = patch.runMode === 'always_on' && state === 'stopped';
      db.prepare('UPDATE bot_computers SET run_mode = ?, started_at = ?, active_at = ? WHERE id = ?').run(
        patch.runMode,
        start ? now : w.started_at,
        state === 'stopped' && !start ? w.active_at : now,
        w.id,
      );
    } else {
      if (!IDLE_CHOICES.includes(patch.idleMinutes)) fail(400, 'invalid_request');
      // A machine that is stopped stays stopped; a running one counts its idle time afresh.
      db.prepare('UPDATE bot_computers SET idle_minutes = ?, active_at = ? WHERE id = ?').run(patch.idleMinutes, state === 'running' ? now : w.active_at, w.id);
    }
  })();
}

/**
 * Resizes a workspace. Memory may change on a running machine, which then
 * restarts once; cores only while it is stopped; the disk never shrinks; the
 * slots never drop below the bots in use.
 */
export function resizeWorkspace(db: Database.Database, userId: string, id: string, spec: WorkspaceSpec, now: number): { restarted: boolean } {
  if (!specIsValid(WORKSPACE_OPTIONS, spec)) fail(400, 'invalid_spec');
  return db.transaction(() => {
    const w = owned(db, userId, id, now);
    const { plan, state } = changeable(db, w, now);
    if (plan === 'trial') fail(409, 'trial_fixed');
    if (spec.diskGb < w.disk_gb) fail(409, 'disk_shrink');
    if (spec.vcpu !== w.vcpu && state === 'running') fail(409, 'restart_required');
    const bots = botsOf(db, w.id).length;
    if (spec.slots < bots) fail(409, 'slots_in_use');
    const restarted = state === 'running' && spec.memMb !== w.mem_mb;
    db.prepare('UPDATE bot_computers SET vcpu = ?, mem_mb = ?, disk_gb = ?, slots = ?, started_at = ?, active_at = ? WHERE id = ?').run(
      spec.vcpu,
      spec.memMb,
      spec.diskGb,
      spec.slots,
      restarted ? now : w.started_at,
      restarted ? now : w.active_at,
      w.id,
    );
    return { restarted };
  })();
}

/** Deletes a workspace with its bots; a machine still starting cannot be torn down. */
export function deleteWorkspace(db: Database.Database, userId: string, id: string, now: number): void {
  db.transaction(() => {
    const w = owned(db, userId, id, now);
    const plan = planAt(w, walletBalance(db, userId), now);
    if (runStateAt(w, plan, now) === 'starting') fail(409, 'busy');
    db.prepare('DELETE FROM bot_computers WHERE id = ?').run(w.id);
  })();
}

/** Use of the workspace wakes it: a stopped machine starts again, a running one counts its idle time afresh. */
function touch(db: Database.Database, w: WorkspaceRow, state: WorkspaceRunState, now: number): void {
  if (state === 'stopped') db.prepare('UPDATE bot_computers SET started_at = ?, active_at = ? WHERE id = ?').run(now, now, w.id);
  else db.prepare('UPDATE bot_computers SET active_at = ? WHERE id = ?').run(now, w.id);
}

function botName(raw: string): string {
  const name = raw.trim();
  if (name.length < 1 || name.length > MAX_NAME || /[\u0000-\u001f\u007f]/.test(name)) return fail(400, 'invalid_name');
  return name;
}

function botNameFree(db: Database.Database, workspaceId: string, name: string, exceptId: string | null): void {
  const taken = db.prepare('SELECT id FROM bot_computer_bots WHERE computer_id = ? AND name = ? COLLATE NOCASE AND deleted_at IS NULL').pluck().get(workspaceId, name) as string | undefined;
  if (taken && taken !== exceptId) fail(409, 'name_taken');
}

export function addBot(db: Database.Database, userId: string, workspaceId: string, input: { name: string; model: string }, now: number): BotRow {
  const name = botName(input.name);
  if (!WORKSPACE_OPTIONS.botModels.includes(input.model as never)) fail(400, 'invalid_model');
  return db.transaction(() => {
    const w = owned(db, userId, workspaceId, now);
    const { state } = changeable(db, w, now);
    const bots = botsOf(db, w.id);
    if (bots.length >= Math.min(w.slots, maxSlots(WORKSPACE_OPTIONS, w.mem_mb))) fail(409, 'bot_slots_exceeded');
    const total = db.prepare('SELECT COUNT(*) FROM bot_computer_bots b JOIN bot_computers w ON w.id = b.computer_id WHERE w.owner_user_id = ? AND b.deleted_at IS NULL').pluck().get(userId) as number;
    if (total >= MAX_BOTS) fail(409, 'bot_limit');
    botNameFree(db, w.id, name, null);
    const id = newId('wb');
    // Mascot colours go round in order of creation, so neighbouring bots differ.
    const mascot = MASCOTS[bots.length % MASCOTS.length]!;
    db.prepare('INSERT INTO bot_computer_bots (id, computer_id, name, model, mascot_variant, created_at) VALUES (?, ?, ?, ?, ?, ?)').run(id, w.id, name, input.model, mascot, now);
    touch(db, w, state, now);
    return db.prepare('SELECT * FROM bot_computer_bots WHERE id = ?').get(id) as BotRow;
  })();
}

function ownedBot(db: Database.Database, w: WorkspaceRow, botId: string): BotRow {
  const b = db.prepare('SELECT * FROM bot_computer_bots WHERE id = ? AND computer_id = ? AND deleted_at IS NULL').get(botId, w.id) as BotRow | undefined;
  return b ?? fail(404, 'not_found');
}

export function renameBot(db: Database.Database, userId: string, workspaceId: string, botId: string, rawName: string, now: number): void {
  const name = botName(rawName);
  db.transaction(() => {
    const w = owned(db, userId, workspaceId, now);
    const b = ownedBot(db, w, botId);
    botNameFree(db, w.id, name, b.id);
    db.prepare('UPDATE bot_computer_bots SET name = ? WHERE id = ?').run(name, b.id);
  })();
}

export function deleteBot(db: Database.Database, userId: string, workspaceId: string, botId: string, now: number): void {
  db.transaction(() => {
    const w = owned(db, userId, workspaceId, now);
    const b = ownedBot(db, w, botId);
    // Kept as deleted, so that a team that linked the bot can tell it is gone.
    db.prepare('UPDATE bot_computer_bots SET deleted_at = ? WHERE id = ?').run(now, b.id);
  })();
}
