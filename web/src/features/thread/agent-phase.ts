import { phrase, phraseTable } from '../../shared/i18n/phrase';
import { translateText, type TextValues } from '../../shared/i18n/translate';
import type { AgentRun } from './agent-runs-store';

export const RUN_PILL_MAX_AGE_MS = 180_000;

export function runPhase(elapsedMs: number, trigger: string): string {
  if (elapsedMs < 1200) return phrase('reading the thread');
  if (elapsedMs < 3500) {
    if (trigger === 'mention') return phrase('drafting a reply');
    if (trigger === 'dm') return phrase('replying to you');
    if (trigger === 'approval_response') return phrase('acting on your approval');
    return phrase('working');
  }
  if (elapsedMs < 12_000) return phrase('thinking');
  if (elapsedMs < 30_000) return phrase('still thinking (long answer)');
  return phrase('running tools / waiting on model');
}

const FAILURE_PHRASES: Record<string, string> = phraseTable({
  heartbeat_leaked: 'tried to reply with silence sentinel',
  tool_use_markup: 'leaked tool-call markup',
  tool_call_json: 'pasted a tool call as text',
  function_call_json: 'pasted a function call as text',
  action_json_leaked: 'pasted an <actions> entry as text',
  curl_transcript: 'pasted a curl transcript',
  bearer_token_leak: 'leaked its auth token',
  pure_json_dump: 'returned a raw JSON dump',
  history_format_echo: 'echoed the prompt format',
  runaway_repetition: 'got stuck in a repetition loop',
  empty_body: 'returned an empty reply',
  python_traceback: 'crashed with a python traceback',
  gateway_error_echo: 'passed through an LLM-gateway error',
  assistant_refusal: 'hallucinated an assistant refusal',
  meta_narration: 'narrated the action instead of doing it',
  done_requires_evidence: 'tried to mark task done without evidence',
});

const CODED = /^\w+( rejected)?:([A-Za-z_]+)$/;

const english = (text: string, values?: TextValues) => translateText('en', text, values);

/** One run error as people read it, through the screen's phrase lookup (English by default); an uncoded error as it came. */
export function failureText(error: string, tx: (text: string, values?: TextValues) => string = english): string {
  const m = CODED.exec(error);
  if (m) {
    const code = m[2]!;
    return Object.prototype.hasOwnProperty.call(FAILURE_PHRASES, code) ? tx(FAILURE_PHRASES[code]!) : tx('blocked ({code})', { code });
  }
  return error.length > 80 ? error.slice(0, 77) + '…' : error;
}

export function agentName(
  run: Pick<AgentRun, 'agentName' | 'agentHandle'> & { agentId: string | null },
  directoryName: (agentId: string) => string | undefined,
  unnamed = 'agent',
): string {
  if (run.agentName) return run.agentName;
  const known = run.agentId ? directoryName(run.agentId) : undefined;
  if (known) return known;
  if (run.agentHandle) return '@' + run.agentHandle;
  return unnamed;
}
