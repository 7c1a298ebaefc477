import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorMessage } from '../../../shared/api/error-message';
import { useTx } from '../../../shared/i18n/hooks';
import { Modal } from '../../../shared/ui/modal';
import { assignManager, useOrg } from '../api/org-api';
import { managerCandidates } from '../model/org-tree';
import './org.css';

/** Sets whom one member reports to; the member and everyone below it are never offered. */
export function ManagerPicker({ memberId, name, onClose }: { memberId: string; name: string; onClose: () => void }) {
  const tx = useTx();
  const client = useQueryClient();
  const nodes = useOrg().data?.nodes ?? [];
  const [filter, setFilter] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const target = nodes.find((n) => n.memberId === memberId);
  const current = target?.reportsTo ?? null;
  const candidates = managerCandidates(nodes, memberId, filter);
  const choose = async (reportsTo: string | null) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await assignManager(client, { memberId, reportsTo });
      onClose();
    } catch (err) {
      setError(errorMessage(err));
      setBusy(false);
    }
  };
  return (
    <Modal onClose={onClose} label={tx('Manager for {name}', { name })} className="tw-org-dialog">
      <h2>{tx('Manager for {name}', { name })}</h2>
      <p className="tw-muted">{tx('Pick who they report to. Affects how agents reason about chain-of-command.')}</p>
      <input type="search" className="tw-filter" aria-label={tx('Filter members…')} placeholder={tx('Filter members…')} value={filter} onChange={(e) => setFilter(e.target.value)} />
      <ul className="tw-manager-list">
        <li>
          <button type="button" className="tw-btn" disabled={busy || current === null} onClick={() => void choose(null)}>
            {tx('Top of tree (no manager)')}
          </button>
        </li>
        {candidates.map((n) => (
          <li key={n.memberId}>
            <button type="button" className="tw-btn" disabled={busy} aria-current={n.memberId === current ? 'true' : undefined} onClick={() => void choose(n.memberId)}>
              {n.name} <span className="tw-muted" dir="ltr">@{n.handle}</span>
              {n.memberId === current ? ' ✓' : ''}
            </button>
          </li>
        ))}
      </ul>
      {candidates.length === 0 ? <p className="tw-muted">{tx('No one matches. Self and descendants are hidden to prevent cycles.')}</p> : null}
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
    </Modal>
  );
}
