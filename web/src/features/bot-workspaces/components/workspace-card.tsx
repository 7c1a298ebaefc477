import { useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { IDLE_MINUTES, type BotWorkspace, type RunMode, type WorkspaceOptions } from '../../../../../protocol/src/billing';
import { deleteWorkspace, invalidateWorkspaces, patchWorkspace, postResize } from '../api/workspaces-api';
import { neighbourMemory, planOf, PLAN_TONES, resizeSpec, RUN_STATE_TONES, runStateOf, slotsFull, workspaceErrorKey } from '../model/workspace-rules';
import { useWorkspaceText } from '../model/texts';
import { AddBotDialog } from './add-bot-dialog';
import { WorkspaceBotRow } from './workspace-bot-row';

const gb = (memMb: number) => Math.round(memMb / 1024);

/** One bot computer: its state, size and mode, its settings, and its bots. */
export function WorkspaceCard({ workspace, options }: { workspace: BotWorkspace; options: WorkspaceOptions | undefined }) {
  const wt = useWorkspaceText();
  const client = useQueryClient();
  const id = useId();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const state = runStateOf(workspace.runState);
  const plan = planOf(workspace.plan);
  const mode: RunMode = workspace.runMode === 'always_on' ? 'always_on' : 'eco';
  const full = slotsFull(workspace);

  const act = async (name: string, request: () => Promise<unknown>): Promise<unknown> => {
    setBusy(name);
    setError(null);
    try {
      const answer = await request();
      await invalidateWorkspaces(client);
      return answer;
    } catch (err) {
      setError(workspaceErrorKey(err));
      return undefined;
    } finally {
      setBusy(null);
    }
  };

  const resize = async (direction: 'up' | 'down') => {
    if (!options) return;
    const spec = resizeSpec(options, workspace, direction);
    if (!spec) return;
    const answer = (await act(direction, () => postResize(workspace.id, spec))) as { restarted?: boolean } | undefined;
    if (answer?.restarted) setError(null);
  };
  const rename = () => {
    const answer = window.prompt(wt('ws.renamePrompt'), workspace.name);
    if (answer === null || answer.trim() === '') return;
    void act('rename', () => patchWorkspace(workspace.id, { name: answer.trim() }));
  };
  const remove = () => {
    if (!window.confirm(wt('ws.deleteConfirm', { name: workspace.name }))) return;
    void act('delete', () => deleteWorkspace(workspace.id));
  };

  const larger = options ? neighbourMemory(options, workspace.memMb, 'up') : null;
  const smaller = options ? neighbourMemory(options, workspace.memMb, 'down') : null;
  const titleId = `${id}-title`;
  return (
    <article className="tw-ws-card" aria-labelledby={titleId}>
      <header className="tw-row tw-ws-card-head">
        <h2 id={titleId}>{workspace.name}</h2>
        <span className={`tw-ws-badge tone-${state === 'unknown' ? 'muted' : RUN_STATE_TONES[state]}`}>{wt(`ws.state.${state}`)}</span>
        {plan !== 'active' ? <span className={`tw-ws-badge tone-${PLAN_TONES[plan]}`}>{wt(`ws.plan.${plan}`)}</span> : null}
        <span className="tw-ws-grow" />
        <button type="button" className="tw-btn" aria-expanded={open} aria-controls={`${id}-settings`} onClick={() => setOpen((o) => !o)}>
          {open ? wt('ws.collapse') : wt('ws.settings')}
        </button>
        <button type="button" className="tw-btn" disabled={busy !== null} onClick={remove}>
          {wt('ws.delete')}
        </button>
      </header>
      <p className="tw-ws-spec" data-testid="ws-spec">
        {wt.count('ws.cores', workspace.vcpu)} · {wt('ws.gb', { count: gb(workspace.memMb) })} · {wt('ws.gb', { count: workspace.diskGb })} · {wt('ws.bots')}{' '}
        {workspace.botCount}/{workspace.slots} · {wt(`ws.mode.${mode}`)}
      </p>
      {full ? (
        <p className="tw-ws-note" role="note">
          {wt('ws.slotsFull')}
        </p>
      ) : null}
      {open && options ? (
        <div id={`${id}-settings`} className="tw-ws-settings">
          <label htmlFor={`${id}-mode`}>{wt('ws.runMode')}</label>
          <select
            id={`${id}-mode`}
            className="tw-select"
            value={mode}
            disabled={busy !== null}
            onChange={(e) => void act('mode', () => patchWorkspace(workspace.id, { runMode: e.target.value as RunMode }))}
          >
            <option value="eco">{wt('ws.mode.eco')}</option>
            <option value="always_on">{wt('ws.mode.always_on')}</option>
          </select>
          <label htmlFor={`${id}-idle`}>{wt('ws.idle')}</label>
          <select
            id={`${id}-idle`}
            className="tw-select"
            value={workspace.idleMinutes}
            disabled={busy !== null}
            aria-describedby={`${id}-idle-hint`}
            onChange={(e) => void act('idle', () => patchWorkspace(workspace.id, { idleMinutes: Number(e.target.value) }))}
          >
            {(IDLE_MINUTES.includes(workspace.idleMinutes as (typeof IDLE_MINUTES)[number]) ? IDLE_MINUTES : [...IDLE_MINUTES, workspace.idleMinutes]).map((m) => (
              <option key={m} value={m}>
                {wt.count('ws.minutes', m)}
              </option>
            ))}
          </select>
          <p id={`${id}-idle-hint`} className="tw-muted tw-small">
            {wt('ws.idleHint')}
          </p>
          <p className="tw-ws-label">{wt('ws.size')}</p>
          <p className="tw-muted tw-small">{wt('ws.sizeHint')}</p>
          <div className="tw-row">
            {larger !== null ? (
              <button type="button" className="tw-btn" disabled={busy !== null} onClick={() => void resize('up')}>
                {busy === 'up' ? wt('ws.changing') : wt('ws.grow', { count: gb(larger) })}
              </button>
            ) : null}
            {smaller !== null ? (
              <button type="button" className="tw-btn" disabled={busy !== null} onClick={() => void resize('down')}>
                {busy === 'down' ? wt('ws.changing') : wt('ws.shrink')}
              </button>
            ) : (
              <button type="button" className="tw-btn" disabled>
                {wt('ws.smallest')}
              </button>
            )}
            <button type="button" className="tw-btn" disabled={busy !== null} onClick={rename}>
              {wt('ws.rename')}
            </button>
          </div>
        </div>
      ) : null}
      {error ? (
        <p className="tw-alert" role="alert">
          {wt(error)}
        </p>
      ) : null}
      <ul className="tw-ws-bots" aria-label={wt('ws.bots')}>
        {workspace.bots.map((bot) => (
          <WorkspaceBotRow key={bot.id} workspaceId={workspace.id} bot={bot} />
        ))}
      </ul>
      <button type="button" className="tw-btn" disabled={full} onClick={() => setAdding(true)}>
        {wt('ws.addBot')}
      </button>
      {adding ? <AddBotDialog workspace={workspace} botModels={options?.botModels} onClose={() => setAdding(false)} /> : null}
    </article>
  );
}
