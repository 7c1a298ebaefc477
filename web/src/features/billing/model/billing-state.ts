// What the billing status means for the banner and the page's actions.
import type { BillingState, BillingStatus } from '../../../../../protocol/src/billing';
import { daysUntil } from './money';

export type BillingTone = 'ok' | 'warn' | 'bad';

export type BannerKind = 'expired' | 'grace' | 'pastDue' | 'trial' | 'bots';

export interface BannerState {
  kind: BannerKind;
  tone: BillingTone;
  /** Days left of the trial (the trial banner only). */
  days: number | null;
}

/** The status as the server may send it: optional permissions, and any field possibly missing. */
export type StatusLike = {
  chat: Partial<Omit<BillingStatus['chat'], 'state'>> & { state: BillingState | string };
  credit?: Partial<BillingStatus['credit']>;
  bots?: Partial<BillingStatus['bots']>;
};

export const STATE_TONES: Record<BillingState, BillingTone> = {
  trialing: 'ok',
  grace: 'warn',
  expired: 'bad',
  active: 'ok',
  past_due: 'warn',
};

const int = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Included credit left plus bought credit. */
export function totalCredit(status: StatusLike): number {
  return int(status.credit?.includedMicro) + int(status.credit?.balanceMicro);
}

/**
 * The banner above every screen, first match wins: read-only, trial ended,
 * failed payment, a trial with a week or less left (bad from 2 days), then the
 * bots' free week ending within 2 days with no credit left; else none.
 */
export function billingState(status: StatusLike, now: number = Date.now()): BannerState | null {
  const state = status.chat.state;
  if (state === 'expired') return { kind: 'expired', tone: 'bad', days: null };
  if (state === 'grace') return { kind: 'grace', tone: 'bad', days: null };
  if (state === 'past_due') return { kind: 'pastDue', tone: 'warn', days: null };
  if (state === 'trialing') {
    const days = daysUntil(status.chat.trialEndsAt, now);
    if (days !== null && days <= 7) return { kind: 'trial', tone: days <= 2 ? 'bad' : 'warn', days };
  }
  const botDays = daysUntil(status.bots?.trialEndsAt, now);
  if (botDays !== null && botDays <= 2 && totalCredit(status) === 0) return { kind: 'bots', tone: 'warn', days: null };
  return null;
}

/** The viewer may change billing unless the server says otherwise. */
export function canChange(status: StatusLike): boolean {
  return status.chat.canChange !== false;
}

export function offersSubscribe(status: StatusLike): boolean {
  const s = status.chat.state;
  return canChange(status) && (s === 'trialing' || s === 'grace' || s === 'expired');
}

export function offersPortal(status: StatusLike): boolean {
  if (!canChange(status)) return false;
  const manage = status.chat.canManage;
  if (typeof manage === 'boolean') return manage;
  return status.chat.state === 'active' || status.chat.state === 'past_due';
}
