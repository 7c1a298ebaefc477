import { useQueryClient } from '@tanstack/react-query';
import './account.css';
import { useId, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { TEAM_NAME_MAX } from '../../../../protocol/src/account';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { errorText, t } from '../../shared/i18n/translate';
import { useConsoleAllowed } from '../../shared/session/admin-access';
import { meQueryOptions, useMe } from '../../shared/session/session-queries';
import { SignedOutFrame } from '../../shared/ui/signed-out-frame';
import { signOut } from '../auth';
import { conversationsKey } from '../conversations';
import { createWorkspace } from '../layout';

/** The error code of a failed call, for `errorText`. */
function codeOf(err: unknown): string | null {
  return err instanceof Error && err.message !== '' ? err.message : null;
}

/**
 * A team for a signed-in person: where an account without any team lands
 * (the gates send it here), and where anyone can start another one. The
 * account may be the wrong one, so signing out is always offered.
 */
export function NewTeamPage() {
  const lang = useLanguage();
  const tx = useTx();
  const client = useQueryClient();
  const navigate = useNavigate();
  const me = useMe().data ?? null;
  // An operator who belongs to no team lands here: the console is reached from here as from the main menu.
  const offersConsole = useConsoleAllowed(me?.user.id, !!me && !me.spectator);
  const nameId = useId();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A second press before the disabled state has rendered must not make a second team.
  const inFlight = useRef(false);

  const trimmed = name.trim();
  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '' || inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError(null);
    try {
      await createWorkspace(trimmed);
      await Promise.all([
        client.invalidateQueries({ queryKey: meQueryOptions().queryKey }),
        client.invalidateQueries({ queryKey: conversationsKey }),
      ]);
      navigate('/', { replace: true });
    } catch (err) {
      // The typed name stays, so a retry needs no retyping.
      setError(errorText(codeOf(err), lang));
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  const leave = () => {
    if (signingOut) return;
    setSigningOut(true);
    void signOut();
  };

  return (
    <SignedOutFrame>
      <p className="tw-small tw-muted">{tx('Get started')}</p>
      <h1>{tx('Create a team')}</h1>
      <p className="tw-muted">{tx('Pick a team name and start chatting. Add bots whenever you need them.')}</p>
      <form className="tw-login-form" onSubmit={(e) => void create(e)}>
        <label className="tw-field" htmlFor={nameId}>
          <span>{tx('Team name')}</span>
          <input
            id={nameId}
            name="teamName"
            autoComplete="organization"
            required
            maxLength={TEAM_NAME_MAX}
            placeholder={tx('e.g. Nova Lab')}
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        {error ? (
          <p className="tw-alert" role="alert">
            {error}
          </p>
        ) : null}
        <button type="submit" className="tw-btn tw-btn-primary" disabled={trimmed === '' || busy}>
          {busy ? tx('Creating…') : tx('Create')}
        </button>
      </form>
      <p className="tw-small tw-muted">
        {me ? tx('Signed in as {email}', { email: me.user.email }) + ' · ' : null}
        <button type="button" className="tw-link-btn" disabled={signingOut} onClick={leave}>
          {tx('Sign out')}
        </button>
        {offersConsole ? (
          <>
            {' · '}
            <Link to="/admin">{t(lang, 'ui.admin')}</Link>
          </>
        ) : null}
      </p>
    </SignedOutFrame>
  );
}
