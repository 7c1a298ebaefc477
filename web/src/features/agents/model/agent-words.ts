// The words for the codes an agent's records carry (its status, a run's status and trigger), looked up through
// `tx`; a code this page does not know yet shows as it is.
import { phraseTable } from '../../../shared/i18n/phrase';

export const AGENT_STATUS_WORDS: Readonly<Record<string, string>> = phraseTable({ active: 'active', paused: 'paused' });

export const RUN_STATUS_WORDS: Readonly<Record<string, string>> = phraseTable({ ok: 'ok', failed: 'failed', running: 'running' });

export const RUN_TRIGGER_WORDS: Readonly<Record<string, string>> = phraseTable({
  mention: 'mention',
  dm: 'DM',
  schedule: 'schedule',
  task: 'task',
  approval_response: 'approval response',
});

/** The table's word for a code, or the code itself. */
export const wordOf = (table: Readonly<Record<string, string>>, value: string) => (Object.prototype.hasOwnProperty.call(table, value) ? table[value]! : value);
