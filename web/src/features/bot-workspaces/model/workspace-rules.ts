// Money, sizes and errors of the bot-workspace screens. Amounts are integers
// of micro-US-dollars; the size rules are the server's own (`maxSlots`, `specIsValid`).
import { maxSlots, type BotWorkspace, type WorkspaceOptions, type WorkspaceSpec } from '../../../../../protocol/src/billing';
import { ApiError } from '../../../shared/api/api-client';
import { own } from '../../../shared/i18n/dictionaries';
import { EN_WORKSPACE } from '../../../shared/i18n/workspace-texts';
import { formatUsd, formatUsdAmount } from '../../../shared/format/intl-format';

const MICRO = 1_000_000;

/**
 * "?" for none, "$0", "<$0.01" below a cent, whole dollars with the locale's
 * grouping from $1000 on, else two decimals.
 */
export function formatMicroUsdShort(micro: number | null | undefined, locale = 'en-US'): string {
  if (typeof micro !== 'number' || !Number.isFinite(micro)) return '?';
  const dollars = micro / MICRO;
  if (dollars >= 1000) return formatUsd(locale, Math.round(dollars), { minimumFractionDigits: 0, maximumFractionDigits: 0 });
  return formatUsdAmount(locale, dollars);
}

/** The balance under which creating a further workspace is refused ($20). */
export const LOW_BALANCE_MICRO = 20_000_000;

export const DEFAULT_SPEC: WorkspaceSpec = { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 };

export const sortedUp = (list: readonly number[]) => [...list].sort((a, b) => a - b);

export interface SpecChoices {
  vcpu: number[];
  memMb: number[];
  diskGb: number[];
  slots: number[];
}

/** What each field offers: cores and memory from the lists, disk on its grid, slots up to the memory's maximum. */
export function specChoices(options: WorkspaceOptions, memMb: number): SpecChoices {
  const t = options.tiers;
  const disk: number[] = [];
  if (t.diskGb.step > 0) for (let d = t.diskGb.min; d <= t.diskGb.max; d += t.diskGb.step) disk.push(d);
  const slots: number[] = [];
  for (let s = t.slots.min; s <= maxSlots(options, memMb); s++) slots.push(s);
  return { vcpu: sortedUp(t.vcpu), memMb: sortedUp(t.memMb), diskGb: disk, slots };
}

/** A memory change keeps the slots within the new memory's maximum. */
export function withMemory(options: WorkspaceOptions | undefined, spec: WorkspaceSpec, memMb: number): WorkspaceSpec {
  const max = options ? maxSlots(options, memMb) : spec.slots;
  return { ...spec, memMb, slots: Math.min(spec.slots, max) };
}

export function sameSpec(a: WorkspaceSpec | null | undefined, b: WorkspaceSpec | null | undefined): boolean {
  return !!a && !!b && a.vcpu === b.vcpu && a.memMb === b.memMb && a.diskGb === b.diskGb && a.slots === b.slots;
}

/** The neighbouring memory size up or down, when there is one. */
export function neighbourMemory(options: WorkspaceOptions, memMb: number, direction: 'up' | 'down'): number | null {
  const sizes = sortedUp(options.tiers.memMb);
  const found = direction === 'up' ? sizes.find((m) => m > memMb) : [...sizes].reverse().find((m) => m < memMb);
  return found ?? null;
}

/**
 * The size of a resize to the neighbouring memory size: same cores and disk;
 * growing takes the larger of the current slots and the new maximum,
 * shrinking the smaller of the two.
 */
export function resizeSpec(options: WorkspaceOptions, workspace: WorkspaceSpec, direction: 'up' | 'down'): WorkspaceSpec | null {
  const memMb = neighbourMemory(options, workspace.memMb, direction);
  if (memMb === null) return null;
  const max = maxSlots(options, memMb);
  const slots = direction === 'up' ? Math.max(workspace.slots, max) : Math.min(workspace.slots, max);
  return { vcpu: workspace.vcpu, memMb, diskGb: workspace.diskGb, slots };
}

/** Every bot slot taken, with at least one bot. */
export function slotsFull(workspace: Pick<BotWorkspace, 'botCount' | 'slots'>): boolean {
  return workspace.botCount > 0 && workspace.botCount >= workspace.slots;
}

/** The key of a failure's sentence: "ws.err." + its code when English has it, else the default. */
export function workspaceErrorKey(error: unknown): string {
  const code = error instanceof ApiError && typeof error.body.error === 'string' ? error.body.error : error instanceof Error ? error.message : '';
  const key = 'ws.err.' + code;
  return code !== '' && code !== 'default' && own(EN_WORKSPACE, key) ? key : 'ws.err.default';
}

export const RUN_STATE_TONES = { running: 'ok', starting: 'info', stopped: 'muted' } as const;
export const PLAN_TONES = { trial: 'info', grace: 'warn', suspended: 'danger' } as const;

export function runStateOf(value: unknown): keyof typeof RUN_STATE_TONES | 'unknown' {
  return value === 'running' || value === 'starting' || value === 'stopped' ? value : 'unknown';
}

export function planOf(value: unknown): keyof typeof PLAN_TONES | 'active' {
  return value === 'trial' || value === 'grace' || value === 'suspended' ? value : 'active';
}

export const MODEL_TIERS = ['flow', 'logic', 'architect'] as const;

/** The tiers to offer, in their fixed order: those the options allow, all three while they are unknown. */
export function offeredTiers(botModels: readonly string[] | undefined): string[] {
  return botModels ? MODEL_TIERS.filter((m) => botModels.includes(m)) : [...MODEL_TIERS];
}

export const MASCOT_COLOURS: Record<string, string> = {
  blue: '#2563eb',
  green: '#16a34a',
  pink: '#db2777',
  purple: '#7c3aed',
  black: '#111827',
};
