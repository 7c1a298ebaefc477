// The bot policy an owner edits on the agent page: who may open its direct
// conversation, and after how many bot messages in a row new turns pause.
import { CHAIN_PAUSE_DEFAULT, CHAIN_PAUSE_MAX, type AgentConfig } from '../../../../../protocol/src/agents';

export type DmPolicy = 'owner' | 'team';

export interface PolicyValues {
  dmPolicy: DmPolicy;
  /** True when the stored pause is 0. */
  noLimit: boolean;
  /** The pause the number field starts from. */
  chainPauseAt: number;
}

export function dmPolicyOf(config: AgentConfig | null | undefined): DmPolicy {
  return config?.dmPolicy === 'team' ? 'team' : 'owner';
}

function validPause(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= CHAIN_PAUSE_MAX;
}

export function policyValues(config: AgentConfig | null | undefined): PolicyValues {
  const stored = config?.chainPauseAt;
  return {
    dmPolicy: dmPolicyOf(config),
    noLimit: stored === 0,
    chainPauseAt: validPause(stored) ? stored : CHAIN_PAUSE_DEFAULT,
  };
}

/** The typed pause, when it is a whole number from 1 to the maximum (no leading zero). */
export function parsePause(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[1-9][0-9]*$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value <= CHAIN_PAUSE_MAX ? value : null;
}

/**
 * What to send for the form's state: only keys whose value differs from the
 * stored configuration. Null when the typed pause is invalid (nothing can be saved).
 */
export function policyChange(
  config: AgentConfig | null | undefined,
  form: { dmPolicy: string; noLimit: boolean; pauseText: string },
): { dmPolicy?: DmPolicy; chainPauseAt?: number } | null {
  const current = policyValues(config);
  const change: { dmPolicy?: DmPolicy; chainPauseAt?: number } = {};
  if ((form.dmPolicy === 'owner' || form.dmPolicy === 'team') && form.dmPolicy !== current.dmPolicy) change.dmPolicy = form.dmPolicy;
  if (form.noLimit) {
    if (!current.noLimit) change.chainPauseAt = 0;
  } else {
    const typed = parsePause(form.pauseText);
    if (typed === null) return null;
    if (current.noLimit || typed !== current.chainPauseAt) change.chainPauseAt = typed;
  }
  if (change.chainPauseAt !== undefined && change.chainPauseAt === config?.chainPauseAt) delete change.chainPauseAt;
  if (change.dmPolicy !== undefined && change.dmPolicy === config?.dmPolicy) delete change.dmPolicy;
  return change;
}

/** "Back to agents": the members page the visitor came from, else its agents tab. */
export function agentBackPath(state: unknown): string {
  const from = (state as { from?: unknown } | null)?.from;
  if (typeof from === 'string' && (from === '/members' || from.startsWith('/members?'))) return from;
  return '/members?tab=agents';
}
