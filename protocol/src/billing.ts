// Team billing and the bot workspaces of a person's account. Every amount is
// an integer of micro-US-dollars (1 000 000 = 1 USD).

/** A team's plan state. */
export type BillingState = 'trialing' | 'grace' | 'expired' | 'active' | 'past_due';

/** GET "/billing/status?teamId=" (404 when billing is off on the server). */
export interface BillingStatus {
  chat: {
    state: BillingState;
    /** False when the viewer may not change billing (not an admin of the team). */
    canChange: boolean;
    /** Whether the billing portal is offered to the viewer. */
    canManage: boolean;
    seats: number;
    seatPriceMicro: number;
    trialEndsAt: string | null;
    renewsAt: string | null;
    cancelAtPeriodEnd: boolean;
  };
  credit: {
    includedMicro: number;
    includedExpiresAt: string | null;
    balanceMicro: number;
    perSeatMicro: number;
  };
  bots: {
    trialEndsAt: string | null;
    trialGrantMicro: number;
  };
}

export type PaymentKind = 'subscription' | 'topup';

export interface Payment {
  id: string;
  kind: PaymentKind;
  paidAt: string;
  amountMicro: number;
  receiptUrl: string;
}

/** GET "/billing/history?teamId=&cursor=". */
export interface PaymentPage {
  items: Payment[];
  nextCursor: string | null;
}

/** Credit packs in US dollars. */
export const TOPUP_PACKS = [5, 10, 20] as const;
export type TopUpPack = (typeof TOPUP_PACKS)[number];

/** POST "/billing/checkout", "/billing/portal", "/billing/topup": the payment page to open. */
export interface BillingUrl {
  url: string;
}

/** Sent to the team's members after its plan or credit changed. */
export interface BillingUpdatedEvent {
  type: 'billing.updated';
  teamId: string;
}

// Bot workspaces, under "/me/vellicor/".

export type WorkspaceRunState = 'running' | 'starting' | 'stopped';
export type WorkspacePlan = 'trial' | 'grace' | 'suspended' | 'active';
export type RunMode = 'eco' | 'always_on';
export type BotModel = 'flow' | 'logic' | 'architect';

export const BOT_MODELS: readonly BotModel[] = ['flow', 'logic', 'architect'];
export const IDLE_MINUTES = [5, 10, 30, 60, 120, 240] as const;

export interface WorkspaceSpec {
  vcpu: number;
  memMb: number;
  diskGb: number;
  slots: number;
}

export interface WorkspaceBot {
  id: string;
  name: string;
  model: string;
  mascotVariant: string;
}

/** One entry of GET "/me/vellicor/workspaces" (a bare list). */
export interface BotWorkspace extends WorkspaceSpec {
  id: string;
  name: string;
  runState: WorkspaceRunState;
  plan: WorkspacePlan;
  botCount: number;
  runMode: RunMode;
  idleMinutes: number;
  bots: WorkspaceBot[];
}

/** GET "/me/vellicor/workspace-options". */
export interface WorkspaceOptions {
  tiers: {
    vcpu: number[];
    memMb: number[];
    diskGb: { min: number; max: number; step: number };
    slots: { min: number; max: number; per: { memMb: number; slots: number } | null };
  };
  lowest: WorkspaceSpec;
  botModels: BotModel[];
}

/** GET "/me/vellicor/balance". */
export interface WalletBalance {
  balanceMicroUsd: number;
}

/** POST "/me/vellicor/workspaces/quote". */
export interface WorkspaceQuote {
  hourMicros: number;
  monthMicros: number;
}

/** POST ".../resize". */
export interface ResizeAnswer {
  restarted: boolean;
}

/** Sent to the owner's connections after one of their bot workspaces or its bots changed. */
export interface BotWorkspacesUpdatedEvent {
  type: 'bot-workspaces.updated';
  workspaceId: string;
}

/** Keeps each size choice of a memory size within the options (the page applies the same rules). */
export function maxSlots(options: WorkspaceOptions, memMb: number): number {
  const s = options.tiers.slots;
  return s.per ? Math.min(s.max, Math.floor(memMb / s.per.memMb) * s.per.slots) : s.max;
}

export function specIsValid(options: WorkspaceOptions, spec: WorkspaceSpec): boolean {
  const t = options.tiers;
  const d = t.diskGb;
  return (
    t.vcpu.includes(spec.vcpu) &&
    t.memMb.includes(spec.memMb) &&
    Number.isInteger(spec.diskGb) &&
    spec.diskGb >= d.min &&
    spec.diskGb <= d.max &&
    (spec.diskGb - d.min) % d.step === 0 &&
    Number.isInteger(spec.slots) &&
    spec.slots >= t.slots.min &&
    spec.slots <= maxSlots(options, spec.memMb)
  );
}
