// The route "/goals": the workspace's goals and projects with their progress.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { countedPhrase } from '../../../shared/i18n/plural';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { useMe } from '../../../shared/session/session-queries';
import { Modal } from '../../../shared/ui/modal';
import { SegmentedControl } from '../../../shared/ui/segmented-control';
import { useMembers } from '../../../shared/member-directory/members-query';
import { useTasks } from '../../board';
import { LearnPractice } from '../../../shared/learn/learn-practice';
import { createGoal, goalsKey, resumeGoal, useGoals } from '../api/goals-api';
import { goalProgress, goalTasks, listedGoals, offersAskBot, parentChoices, parentLine, planPrompt, statusLabel, taskStatusWord } from '../model/goal-rows';
import type { Goal } from '../../../../../protocol/src/tasks';
import './goals.css';
import { LearnButton } from '../../../shared/learn/learn-button';

const FLASH_MS = 5000;

interface Flash {
  text: string;
  error: boolean;
}

function useFlash(): [Flash | null, (flash: Flash) => void] {
  const [flash, setFlash] = useState<Flash | null>(null);
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);
  return [flash, setFlash];
}

function GoalForm({ goals, onDone, onFlash }: { goals: readonly Goal[]; onDone: () => void; onFlash: (f: Flash) => void }) {
  const tx = useTx();
  const client = useQueryClient();
  const [title, setTitle] = useState('');
  const [detail, setDetail] = useState('');
  const [kind, setKind] = useState<'goal' | 'project'>('goal');
  const [parent, setParent] = useState('');
  const busy = useRef(false);
  const submit = async () => {
    if (title.trim() === '' || busy.current) return;
    busy.current = true;
    try {
      await createGoal({ title, bodyMd: detail, kind, parentGoalId: parent || null });
      setTitle('');
      setDetail('');
      setKind('goal');
      setParent('');
      onFlash({ text: kind === 'project' ? tx('Project created.') : tx('Goal created.'), error: false });
      onDone();
      void client.invalidateQueries({ queryKey: goalsKey });
    } catch (err) {
      onFlash({ text: errorMessage(err), error: true });
    } finally {
      busy.current = false;
    }
  };
  return (
    <form
      className="goals-form"
      aria-label={tx('New goal')}
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <input
        autoFocus
        aria-label={tx('Objective')}
        placeholder={tx("What's the objective? e.g. Ship the v2 landing page")}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            void submit();
          }
        }}
      />
      <textarea
        aria-label={tx('Detail')}
        placeholder={tx('Optional detail — context, constraints, what done looks like.')}
        rows={3}
        value={detail}
        onChange={(e) => setDetail(e.target.value)}
      />
      <div className="goals-form-row">
        <SegmentedControl
          label={tx('Goal or project')}
          value={kind}
          onChange={setKind}
          options={[
            { value: 'goal', label: tx('Goal') },
            { value: 'project', label: tx('Project') },
          ]}
        />
        {kind === 'goal' ? (
          <select
            className="tw-select"
            aria-label={tx('Parent')}
            title={tx('Nest this goal under a project or parent goal')}
            value={parent}
            onChange={(e) => setParent(e.target.value)}
          >
            <option value="">{tx('No parent (top-level)')}</option>
            {parentChoices(goals, tx).map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        ) : null}
        <button type="submit" className="tw-btn tw-btn-primary">
          {kind === 'project' ? tx('Create project') : tx('Create goal')}
        </button>
        <button type="button" className="tw-btn" onClick={onDone}>
          {tx('Cancel')}
        </button>
      </div>
    </form>
  );
}

function AskBotDialog({ goal, onClose }: { goal: Goal; onClose: () => void }) {
  const tx = useTx();
  const lang = useLanguage();
  return (
    <Modal onClose={onClose} label={tx('Ask my bot for a plan')} className="goals-ask">
      <h2>{tx('Ask my bot for a plan')}</h2>
      <p>{cleanAgentText(goal.title)}</p>
      <LearnPractice prompt={planPrompt(goal, lang)} />
      <button type="button" className="tw-btn" onClick={onClose}>
        {tx('Close')}
      </button>
    </Modal>
  );
}

export function GoalsPage() {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const navigate = useNavigate();
  const me = useMe().data ?? null;
  const spectator = me?.spectator === true;
  const goalsQuery = useGoals();
  const tasks = useTasks().data?.tasks ?? [];
  const members = useMembers().data;
  const [flash, setFlash] = useFlash();
  const [creating, setCreating] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [asking, setAsking] = useState<Goal | null>(null);
  const resuming = useRef(false);
  const all = goalsQuery.data?.goals ?? [];
  const listed = listedGoals(all);
  const handleOf = (memberId: string | undefined) =>
    [...(members?.humans ?? []), ...(members?.agents ?? [])].find((m) => m.memberId === memberId)?.handle ?? tx('unknown');

  const resume = async (goal: Goal) => {
    if (resuming.current) return;
    resuming.current = true;
    try {
      await resumeGoal(goal.id);
      setFlash({ text: tx('Resumed “{title}”.', { title: goal.title }), error: false });
      void client.invalidateQueries({ queryKey: goalsKey });
    } catch (err) {
      setFlash({ text: errorMessage(err), error: true });
    } finally {
      resuming.current = false;
    }
  };
  const toggle = (id: string) =>
    setExpanded((set) => {
      const next = new Set(set);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <section className="goals-page tw-screen">
      <header className="tw-page-head">
        <h1>{tx('Goals')}</h1>
        <span className="tw-muted">{tx(countedPhrase(lang, listed.length, { one: 'one\u0004{count} active', other: '{count} active' }), { count: listed.length })}</span>
        <LearnButton page="goals" />
        {!spectator ? (
          <button type="button" className="tw-btn" aria-expanded={creating} onClick={() => setCreating((v) => !v)}>
            {tx('New goal')}
          </button>
        ) : null}
      </header>
      <p className={flash ? (flash.error ? 'goals-flash tw-error-text' : 'goals-flash ok') : 'goals-flash'} role="status">
        {flash?.text ?? ''}
      </p>
      {creating && !spectator ? <GoalForm goals={all} onDone={() => setCreating(false)} onFlash={setFlash} /> : null}
      {goalsQuery.isPending ? (
        <p className="tw-muted">{tx('Loading…')}</p>
      ) : listed.length === 0 ? (
        <p className="tw-muted">{tx('No goals yet. Write a clear outcome, ask your bot for small task suggestions, and track the work on the Board.')}</p>
      ) : (
        <ul className="goals-list">
          {listed.map((goal) => {
            const open = expanded.has(goal.id);
            const progress = goalProgress(goal);
            const parent = parentLine(goal, all);
            const askBot = !spectator && offersAskBot(goal);
            const own = open ? goalTasks(tasks, goal.id) : [];
            return (
              <li key={goal.id} className="goals-row">
                <div className="goals-row-head">
                  <button type="button" className="tb-btn" title={tx('Expand tasks')} aria-label={tx('Expand tasks')} aria-expanded={open} onClick={() => toggle(goal.id)}>
                    {open ? '▾' : <span className="tw-flip-rtl">▸</span>}
                  </button>
                  {goal.kind === 'project' ? <span className="goals-badge">{tx('Project')}</span> : null}
                  <strong className="goals-title">{cleanAgentText(goal.title)}</strong>
                  {!spectator && goal.status === 'parked' ? (
                    <button type="button" className="tw-btn" title={tx('Put this goal back in progress so the team picks it up again')} onClick={() => void resume(goal)}>
                      {tx('Resume')}
                    </button>
                  ) : null}
                  {askBot ? (
                    <button type="button" className="tw-btn" title={tx('Ask my bot for a plan')} onClick={() => setAsking(goal)}>
                      {tx('Ask my bot')}
                    </button>
                  ) : null}
                </div>
                <div className="goals-line tw-muted">
                  {parent ? (
                    <span>
                      {parent.kind === 'project' ? tx('in project “{title}”', { title: parent.title }) : tx('under “{title}”', { title: parent.title })} ·{' '}
                    </span>
                  ) : null}
                  <span>{tx(statusLabel(goal.status))}</span>
                  {goal.status === 'parked' ? <span> · {tx('no task movement for two weeks — the team has stopped working on it')}</span> : null}
                  {progress ? <span> · {tx('{done}/{total} tasks done', { done: progress.done, total: progress.total })}</span> : null}
                </div>
                {progress ? (
                  <div className="goals-bar" role="progressbar" aria-label={tx('Tasks done')} aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress.percent}>
                    <span style={{ width: `${progress.percent}%` }} />
                  </div>
                ) : null}
                {open ? (
                  <div className="goals-expanded">
                    {goal.bodyMd ? <p>{cleanAgentText(goal.bodyMd)}</p> : null}
                    {own.length === 0 ? (
                      <p className="tw-muted">
                        {tx('No tasks yet.')}
                        {askBot ? ' ' + tx('Ask your bot for a plan, then choose which tasks to track on the Board.') : ''}
                      </p>
                    ) : (
                      <ul className="goals-tasks">
                        {own.map((task) => (
                          <li key={task.id}>
                            <button type="button" className="tw-link-btn" onClick={() => navigate('/board?task=' + encodeURIComponent(task.id))}>
                              <span className="tw-muted">
                                {task.blockedBy?.length ? tx('{status} ·blocked', { status: tx(taskStatusWord(task.status)) }) : tx(taskStatusWord(task.status))}
                              </span>{' '}
                              {cleanAgentText(task.title)} <span className="tw-muted" dir="ltr">@{handleOf(task.assignees?.[0])}</span>
                            </button>
                          </li>
                        ))}
                      </ul>
                    )}
                  </div>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      {asking ? <AskBotDialog goal={asking} onClose={() => setAsking(null)} /> : null}
    </section>
  );
}
