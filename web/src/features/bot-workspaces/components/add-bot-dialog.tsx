import { useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { Modal } from '../../../shared/ui/modal';
import { postBot } from '../api/workspaces-api';
import { offeredTiers, workspaceErrorKey } from '../model/workspace-rules';
import { useWorkspaceText } from '../model/texts';

/** A new bot in a workspace: its name and model tier. */
export function AddBotDialog({ workspace, botModels, onClose }: { workspace: { id: string; name: string }; botModels: readonly string[] | undefined; onClose: () => void }) {
  const wt = useWorkspaceText();
  const client = useQueryClient();
  const id = useId();
  const tiers = offeredTiers(botModels);
  const [name, setName] = useState('');
  const [model, setModel] = useState<string>(tiers.includes('flow') ? 'flow' : (tiers[0] ?? 'flow'));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const add = async () => {
    if (name.trim() === '' || busy) return;
    setBusy(true);
    setError(null);
    try {
      await postBot(workspace.id, name, model);
      await Promise.all([client.invalidateQueries({ queryKey: ['workspaces'] }), client.invalidateQueries({ queryKey: ['bot-sources'] })]);
      onClose();
    } catch (err) {
      setError(workspaceErrorKey(err));
      setBusy(false);
    }
  };

  const title = wt('ws.addBot.title', { name: workspace.name });
  return (
    <Modal onClose={onClose} label={title} className="tw-ws-dialog">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <h2>{title}</h2>
        <label htmlFor={`${id}-name`}>{wt('ws.create.name')}</label>
        <input
          id={`${id}-name`}
          className="tw-ws-input"
          value={name}
          maxLength={60}
          placeholder={wt('ws.addBot.namePlaceholder')}
          aria-describedby={`${id}-name-hint`}
          onChange={(e) => setName(e.target.value)}
        />
        <p id={`${id}-name-hint`} className="tw-muted tw-small">
          {wt('ws.addBot.nameHint')}
        </p>
        <label htmlFor={`${id}-model`}>{wt('ws.addBot.model')}</label>
        <select id={`${id}-model`} className="tw-select" value={model} aria-describedby={`${id}-model-hint`} onChange={(e) => setModel(e.target.value)}>
          {tiers.map((tier) => (
            <option key={tier} value={tier}>
              {wt(`ws.model.${tier}`)}
            </option>
          ))}
        </select>
        <p id={`${id}-model-hint`} className="tw-muted tw-small">
          {wt('ws.addBot.modelHint')}
        </p>
        {error ? (
          <p className="tw-alert" role="alert">
            {wt(error)}
          </p>
        ) : null}
        <div className="tw-row tw-ws-buttons">
          <button type="submit" className="tw-btn tw-btn-primary" disabled={name.trim() === '' || busy}>
            {busy ? wt('ws.addBot.adding') : wt('ws.addBot.add')}
          </button>
          <button type="button" className="tw-btn" onClick={onClose}>
            {wt('ws.cancel')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
