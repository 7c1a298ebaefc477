import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Link, useNavigate } from 'react-router';
import type { BotSource, ListenMode } from '../../../../../protocol/src/agents';
import { useLanguage } from '../../../shared/i18n/hooks';
import { useMe } from '../../../shared/session/session-queries';
import { Modal } from '../../../shared/ui/modal';
import { invalidateAfterLink, postLinkBot, useBotSources } from '../api/agents-api';
import { budgetBody, parseBudget, runStateOf } from '../model/bot-rules';
import { botErrorText } from './bot-card';
import { BudgetField, ListenModePicker, useKeyed } from './bot-parts';

export interface PickerRow {
  botWorkspaceId: string;
  workspaceName: string;
  runState: string;
  botId: string;
  botName: string;
  linked: boolean;
}

/** The user's bot workspaces flattened into one row per bot, workspaces and bots in order. */
export function pickerRows(sources: readonly BotSource[]): PickerRow[] {
  return sources.flatMap((s) =>
    (s.bots ?? []).map((b) => ({ botWorkspaceId: s.botWorkspaceId, workspaceName: s.name, runState: runStateOf(s.runState), botId: b.botId, botName: b.name, linked: b.linkedInTeam })),
  );
}

/** "Invite my bot": links one of the user's own bots into the team. */
export function BotPicker({ reportsTo = null, onClose }: { reportsTo?: string | null; onClose: () => void }) {
  const k = useKeyed();
  const lang = useLanguage();
  const me = useMe().data;
  const client = useQueryClient();
  const navigate = useNavigate();
  const sources = useBotSources();
  const [chosen, setChosen] = useState<string | null>(null);
  const [listen, setListen] = useState<ListenMode>('mention');
  const [budget, setBudget] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const list = sources.data?.items ?? [];
  const rows = pickerRows(list);
  const keyOf = (r: PickerRow) => `${r.botWorkspaceId}/${r.botId}`;
  const row = rows.find((r) => keyOf(r) === chosen && !r.linked);
  const parsed = parseBudget(budget);

  const link = async () => {
    if (!row || parsed.kind === 'invalid' || busy || sources.isFetching) return;
    setBusy(true);
    setError(null);
    try {
      await postLinkBot({ botWorkspaceId: row.botWorkspaceId, botId: row.botId, listen, ...budgetBody(parsed) });
      await invalidateAfterLink(client, me?.user.id, me?.workspaceId);
      onClose();
      if (reportsTo) navigate('/org?reportsTo=' + encodeURIComponent(reportsTo));
    } catch (err) {
      setError(botErrorText(err, lang));
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onClose} label={k('bots.invite')} className="tw-bot-picker">
      <h2>{k('bots.invite')}</h2>
      <p className="tw-muted">{k('picker.hint')}</p>
      {sources.isPending ? (
        <p role="status">{k('bots.loading')}</p>
      ) : sources.isError ? (
        <p className="tw-bot-error" role="alert">
          {botErrorText(sources.error, lang)}
        </p>
      ) : rows.length === 0 ? (
        <p className="tw-muted">{list.length === 0 ? k('picker.noWorkspaces') : k('picker.noBots')}</p>
      ) : (
        <>
          <fieldset className="tw-picker-rows">
            <legend className="tw-sr-only">{k('picker.bots')}</legend>
            {rows.map((r) => (
              <label key={keyOf(r)} className={r.linked ? 'tw-radio disabled' : 'tw-radio'}>
                <input type="radio" name="bot" disabled={r.linked || busy} checked={chosen === keyOf(r)} onChange={() => setChosen(keyOf(r))} />
                <span>
                  {r.botName} <span className="tw-muted">· {r.workspaceName}</span>{' '}
                  <span className="tw-badge">{r.linked ? k('picker.linked') : k(`state.${r.runState}`)}</span>
                </span>
              </label>
            ))}
          </fieldset>
          {rows.every((r) => r.linked) ? <p className="tw-muted">{k('picker.allLinked')}</p> : null}
        </>
      )}
      <div className="tw-row">
        <button type="button" className="tw-btn" disabled={sources.isFetching} onClick={() => void sources.refetch()}>
          {sources.isFetching ? k('bots.loading') : k('picker.refresh')}
        </button>
        <Link className="tw-btn" to="/workspaces" onClick={onClose}>
          {k('bots.createInWorkspaces')}
        </Link>
      </div>
      <p className="tw-muted tw-small">{k('picker.createHint')}</p>
      {row ? (
        <>
          <ListenModePicker value={listen} onChange={setListen} editable disabled={busy} />
          <BudgetField value={budget} onChange={setBudget} disabled={busy} />
        </>
      ) : null}
      {error ? (
        <p className="tw-bot-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="tw-row">
        <button type="button" className="tw-btn tw-btn-primary" disabled={!row || parsed.kind === 'invalid' || busy || sources.isFetching} onClick={() => void link()}>
          {busy ? k('picker.connecting') : k('picker.link')}
        </button>
        <button type="button" className="tw-btn" onClick={onClose}>
          {k('picker.cancel')}
        </button>
      </div>
    </Modal>
  );
}
