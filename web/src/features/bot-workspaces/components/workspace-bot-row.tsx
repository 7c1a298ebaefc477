import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { WorkspaceBot } from '../../../../../protocol/src/billing';
import { deleteBot, invalidateWorkspaces, patchBot } from '../api/workspaces-api';
import { MASCOT_COLOURS, MODEL_TIERS, workspaceErrorKey } from '../model/workspace-rules';
import { useWorkspaceText } from '../model/texts';

/** One bot of a workspace: renamed in place, or deleted after a confirmation. */
export function WorkspaceBotRow({ workspaceId, bot }: { workspaceId: string; bot: WorkspaceBot }) {
  const wt = useWorkspaceText();
  const client = useQueryClient();
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(bot.name);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const model = (MODEL_TIERS as readonly string[]).includes(bot.model) ? wt(`ws.model.${bot.model}`) : bot.model;

  const act = async (request: () => Promise<unknown>, after?: () => void) => {
    setBusy(true);
    setError(null);
    try {
      await request();
      after?.();
      await invalidateWorkspaces(client);
    } catch (err) {
      setError(workspaceErrorKey(err));
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    if (name.trim() === '') return;
    void act(() => patchBot(workspaceId, bot.id, name), () => setEditing(false));
  };
  const remove = () => {
    if (!window.confirm(wt('ws.bot.deleteConfirm', { name: bot.name }))) return;
    void act(() => deleteBot(workspaceId, bot.id));
  };

  return (
    <li className="tw-ws-bot">
      <span className="tw-ws-mascot" aria-hidden="true" style={{ background: MASCOT_COLOURS[bot.mascotVariant] ?? 'var(--color-ink)' }} />
      {editing ? (
        <form
          className="tw-row"
          onSubmit={(e) => {
            e.preventDefault();
            save();
          }}
        >
          <input className="tw-ws-input" aria-label={wt('ws.bot.newName', { name: bot.name })} value={name} maxLength={60} onChange={(e) => setName(e.target.value)} autoFocus />
          <button type="submit" className="tw-btn" disabled={busy || name.trim() === ''}>
            {wt('ws.bot.save')}
          </button>
          <button
            type="button"
            className="tw-btn"
            onClick={() => {
              setEditing(false);
              setName(bot.name);
            }}
          >
            {wt('ws.bot.cancel')}
          </button>
        </form>
      ) : (
        <>
          <strong>{bot.name}</strong>
          <span className="tw-muted">{model}</span>
          <button type="button" className="tw-btn" aria-label={`${wt('ws.bot.name')} · ${bot.name}`} disabled={busy} onClick={() => setEditing(true)}>
            {wt('ws.bot.name')}
          </button>
          <button type="button" className="tw-btn" aria-label={`${wt('ws.bot.delete')} · ${bot.name}`} disabled={busy} onClick={remove}>
            {wt('ws.bot.delete')}
          </button>
        </>
      )}
      {error ? (
        <p className="tw-alert" role="alert">
          {wt(error)}
        </p>
      ) : null}
    </li>
  );
}
