import { memo, useEffect, useReducer } from 'react';
import { formatSeconds } from '../../shared/format/intl-format';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { failuresInConversation, runsInConversation, useAgentRunsStore } from './agent-runs-store';
import { agentName, failureText, RUN_PILL_MAX_AGE_MS, runPhase } from './agent-phase';

/** The pills under a conversation's list: agents at work and recent failed runs; drawn again when those change. */
export const AgentActivity = memo(function AgentActivity({ conversationId, now = Date.now }: { conversationId: string; now?: () => number }) {
  const tx = useTx();
  const lang = useLanguage();
  const runs = useAgentRunsStore((s) => s.agentRuns);
  const failures = useAgentRunsStore((s) => s.recentFailures);
  const directory = useMemberDirectory();
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const at = now();
  // Runs name their conversation when the server knows it; those that name none show everywhere.
  const shownRuns = runsInConversation(runs, conversationId).filter(([, run]) => at - run.startedAt < RUN_PILL_MAX_AGE_MS);
  const shownFailures = failuresInConversation(failures, conversationId);
  const any = shownRuns.length > 0 || shownFailures.length > 0;
  useEffect(() => {
    if (!any) return;
    const timer = setInterval(tick, 1000);
    return () => clearInterval(timer);
  }, [any]);
  if (!any) return null;
  const nameOf = (agentId: string) => {
    for (const e of directory.values()) if (e.kind === 'agent' && e.agentId === agentId) return e.name;
    return undefined;
  };
  return (
    <div className="agent-activity" role="status">
      {shownRuns.map(([runId, run]) => {
        const elapsed = Math.max(0, at - run.startedAt);
        return (
          <span key={runId} className="run-pill">
            <span className="working-dot" aria-hidden="true" />
            {tx('{name} is {phase} · {duration}', { name: agentName(run, nameOf, tx('agent')), phase: tx(runPhase(elapsed, run.trigger)), duration: formatSeconds(lang, Math.floor(elapsed / 1000)) })}
          </span>
        );
      })}
      {shownFailures.map((f) => (
        <span key={f.runId} className="run-pill failed">
          {'⚠️ '}
          {tx('{name} {failure}', { name: agentName(f, nameOf, tx('agent')), failure: failureText(f.errors[0] ?? '', tx) })}
          {f.errors.length > 1 ? ' ' + tx('(+{count} more)', { count: f.errors.length - 1 }) : ''}
        </span>
      ))}
    </div>
  );
});
