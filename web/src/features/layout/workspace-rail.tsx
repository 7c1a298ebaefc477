import { useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import type { MeAnswer } from '../../../../protocol/src/api';
import { createWorkspace, switchWorkspace } from './api/workspaces-api';
import { errorMessage } from '../../shared/api/error-message';
import { isMessagesKey } from '../conversations';
import { useLanguage } from '../../shared/i18n/hooks';
import { Modal } from '../../shared/ui/modal';
import { meQueryOptions } from '../../shared/session/session-queries';
import { t, translateText } from '../../shared/i18n/translate';

export function railInitial(name: string | null | undefined): string {
  const first = [...(name ?? '').trim()][0];
  return first ? first.toUpperCase() : '?';
}

/** Invalidates every cached query except the message lists, whose keys are per conversation. */
export function invalidateAllButMessages(queryClient: ReturnType<typeof useQueryClient>): Promise<void> {
  return queryClient.invalidateQueries({ predicate: (q) => !isMessagesKey(q.queryKey) });
}

/**
 * After the server has changed the current team: the user record is fetched before anything else, as its
 * new team drops every answer of the team left in one step; the rest is then fetched for the new team only.
 */
export function refreshRecordFirst(queryClient: ReturnType<typeof useQueryClient>): Promise<void> {
  return queryClient.refetchQueries({ queryKey: meQueryOptions().queryKey });
}

function NewWorkspaceModal({ onClose }: { onClose: () => void }) {
  const lang = useLanguage();
  const queryClient = useQueryClient();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const create = async () => {
    if (busy || name.trim() === '') return;
    setBusy(true);
    setError(null);
    try {
      await createWorkspace(name);
      // The new team is the current one now. The rest comes in behind the closed dialog: the old team's
      // message lists are no longer answered, and waiting for their retries would hold it open for seconds.
      await refreshRecordFirst(queryClient);
      void queryClient.invalidateQueries();
      setName('');
      onClose();
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal onClose={() => (busy ? undefined : onClose())} label={t(lang, 'ui.newWorkspace')}>
      <h2>{t(lang, 'ui.newWorkspace')}</h2>
      <p className="tw-muted">{t(lang, 'ui.youLlBeAdminChannelsDmsAndAgentsAreScopedToIt')}</p>
      <div className="tw-field">
        <input
          autoFocus
          aria-label={t(lang, 'ui.newWorkspace')}
          placeholder={t(lang, 'ui.sideProject')}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void create();
          }}
        />
      </div>
      {error ? (
        <p role="alert" className="tw-alert">
          {error}
        </p>
      ) : null}
      <div className="tw-modal-actions ws-modal-actions">
        <button type="button" className="tw-btn" onClick={onClose} disabled={busy}>
          {t(lang, 'ui.cancel')}
        </button>
        <button type="button" className="tw-btn tw-btn-primary" disabled={busy || name.trim() === ''} onClick={() => void create()}>
          {busy ? t(lang, 'ui.creating') : t(lang, 'ui.createWorkspace')}
        </button>
      </div>
    </Modal>
  );
}

/** The chips of the user's workspaces on the far left, and the way to make a new one. */
export function WorkspaceRail({ me }: { me: MeAnswer }) {
  const lang = useLanguage();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const switchTo = async (id: string) => {
    if (id === me.workspaceId) return;
    try {
      await switchWorkspace(id);
    } catch (err) {
      console.error('switch failed', err);
      return;
    }
    await refreshRecordFirst(queryClient);
    navigate('/', { replace: true });
    await invalidateAllButMessages(queryClient);
  };
  return (
    <nav className="ws-rail" aria-label={translateText(lang, 'Workspaces')}>
      {me.workspaces.map((w) => (
        <button
          key={w.id}
          type="button"
          className={w.id === me.workspaceId ? 'ws-chip active' : 'ws-chip'}
          aria-current={w.id === me.workspaceId ? 'true' : undefined}
          title={`${w.name} (@${w.handle})`}
          onClick={() => void switchTo(w.id)}
        >
          {railInitial(w.name)}
        </button>
      ))}
      {!me.spectator ? (
        <button type="button" className="ws-chip add" title={t(lang, 'ui.createANewWorkspace')} aria-label={t(lang, 'ui.createANewWorkspace')} onClick={() => setCreating(true)}>
          <Plus size={16} aria-hidden="true" />
        </button>
      ) : null}
      {creating ? <NewWorkspaceModal onClose={() => setCreating(false)} /> : null}
    </nav>
  );
}
