import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import type { AccountDeletionBlock } from '../../../../protocol/src/account';
import { tokenStore } from '../../shared/api/token-store';
import { useTx } from '../../shared/i18n/hooks';
import { phraseTable } from '../../shared/i18n/phrase';
import { bus } from '../../shared/realtime/bus';
import { useMe } from '../../shared/session/session-queries';
import { clearAllDrafts } from '../composer';
import { deleteAccount, type DeletionOutcome } from './api/delete-account';

const BLOCK_TEXTS: Record<AccountDeletionBlock, string> = phraseTable({
  admin_required: 'Make another member an admin in each listed team, then try again.',
  billing_active: 'Cancel the subscription for each listed team, then try again.',
  agents_present: 'Remove agents from each listed team, then try again.',
  bots_present: 'Remove bot workspaces from each listed team, then try again.',
});

export interface AccountDeletionProps {
  /** Puts the page's short-lived stores back to their start once the account is gone. */
  resetStores?: () => void;
  /** Asks before deleting; the browser's confirmation unless told. */
  confirm?: (question: string) => boolean;
}

/**
 * Deleting the account, after the password (or, for an account without one, its e-mail address typed again) and a
 * confirmation; what could not be deleted is said with the teams to fix.
 */
export function AccountDeletion({ resetStores = () => {}, confirm = (q) => window.confirm(q) }: AccountDeletionProps) {
  const tx = useTx();
  const client = useQueryClient();
  const navigate = useNavigate();
  const user = useMe().data?.user;
  // Without a password of its own (provider sign-in) the account is confirmed by typing its e-mail address.
  const byEmail = user?.hasPassword === false;
  const [password, setPassword] = useState('');
  const ready = byEmail ? user.email !== '' && password.trim().toLowerCase() === user.email.toLowerCase() : password !== '';
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<DeletionOutcome | null>(null);
  const running = useRef(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || running.current) return;
    if (!confirm(tx('Your account and the data described above will be permanently deleted. Continue?'))) return;
    running.current = true;
    setBusy(true);
    try {
      const result = await deleteAccount(byEmail ? { confirmEmail: password.trim() } : password);
      if (result.kind === 'ok') {
        // Nothing of the account may outlive it on this device.
        clearAllDrafts();
        tokenStore.clear();
        try {
          await tokenStore.flush?.();
        } catch {
          // A store that failed has gone down to memory already.
        }
        bus.disconnect();
        resetStores();
        client.clear();
        navigate('/login', { replace: true });
        return;
      }
      setOutcome(result);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <section className="st-section" aria-labelledby="st-delete-title">
      <h2 id="st-delete-title">{tx('Delete account')}</h2>
      <p className="tw-muted">
        {tx(
          'Deleting your account removes every team you created, including its conversations, tasks, and files. In other teams, your message content is erased and you are removed as a member.',
        )}
      </p>
      <p className="tw-small">{tx('This action cannot be undone.')}</p>
      <form className="tw-row st-wrap" onSubmit={(e) => void submit(e)}>
        <label className="tw-field">
          <span>{byEmail ? tx('Type your email address to confirm') : tx('Current password')}</span>
          <input
            type={byEmail ? 'email' : 'password'}
            name={byEmail ? 'deleteConfirmEmail' : 'deletePassword'}
            autoComplete={byEmail ? 'off' : 'current-password'}
            value={password}
            onChange={(e) => {
              setPassword(e.target.value);
              if (!running.current) setOutcome(null);
            }}
          />
        </label>
        <button type="submit" className="tw-btn st-danger" disabled={!ready || busy}>
          {busy ? tx('Deleting…') : tx('Delete account')}
        </button>
      </form>
      {outcome?.kind === 'invalid_password' ? (
        <p className="tw-alert" role="alert">
          {tx('That password is incorrect. You are still signed in.')}
        </p>
      ) : null}
      {outcome?.kind === 'invalid_confirmation' ? (
        <p className="tw-alert" role="alert">
          {tx("That address isn't your account's email. You are still signed in.")}
        </p>
      ) : null}
      {outcome?.kind === 'failed' ? (
        <p className="tw-alert" role="alert">
          {tx("We couldn't delete the account. Please try again.")}
        </p>
      ) : null}
      {outcome?.kind === 'blocked' ? (
        <div className="tw-alert" role="alert">
          <p>{tx(BLOCK_TEXTS[outcome.code])}</p>
          <p>{tx('Teams that need attention:')}</p>
          <ul>
            {outcome.workspaces.map((w) => (
              <li key={w.id}>{w.name}</li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}
