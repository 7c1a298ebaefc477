import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router';
import { errorMessage } from '../../shared/api/error-message';
import { requestPasswordReset, resetPassword } from '../auth';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { SignedOutFrame } from '../../shared/ui/signed-out-frame';
import { PASSWORD_MIN, longEnough } from './password-rule';

/** One send at a time; its outcome is either a confirmation or an error sentence, never both. */
function useSend() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const inFlight = useRef(false);
  const send = async (call: () => Promise<void>, onDone: () => void) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError(null);
    setDone(false);
    try {
      await call();
      onDone();
      setDone(true);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };
  return { busy, error, done, send };
}

function Outcome({ error, done, doneText }: { error: string | null; done: boolean; doneText: string }): ReactNode {
  if (error)
    return (
      <p className="tw-alert" role="alert">
        {error}
      </p>
    );
  if (done) return <p role="status">{doneText}</p>;
  return null;
}

function RequestForm() {
  const lang = useLanguage();
  const tx = useTx();
  const [email, setEmail] = useState('');
  const { busy, error, done, send } = useSend();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (address === '') return;
    void send(
      () => requestPasswordReset(address),
      () => setEmail(''),
    );
  };
  return (
    <>
      <h1>{tx('Reset your password')}</h1>
      <form className="tw-login-form" onSubmit={submit}>
        <label className="tw-field">
          <span>{t(lang, 'ui.email')}</span>
          <input type="email" name="email" autoComplete="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <Outcome error={error} done={done} doneText={tx('If this email has an account, a reset link is on its way. Check your inbox.')} />
        <button type="submit" className="tw-btn tw-btn-primary" disabled={busy || email.trim() === ''}>
          {busy ? tx('Please wait…') : tx('Send reset link')}
        </button>
      </form>
    </>
  );
}

function CompleteForm({ token }: { token: string }) {
  const tx = useTx();
  const [password, setPassword] = useState('');
  const { busy, error, done, send } = useSend();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!longEnough(password)) return;
    void send(
      () => resetPassword(token, password),
      () => setPassword(''),
    );
  };
  return (
    <>
      <h1>{tx('Choose a new password')}</h1>
      <form className="tw-login-form" onSubmit={submit}>
        <label className="tw-field">
          <span>{tx('New password')}</span>
          <input
            type="password"
            name="password"
            autoComplete="new-password"
            placeholder={tx('At least 8 characters')}
            minLength={PASSWORD_MIN}
            required
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <Outcome error={error} done={done} doneText={tx('Your password was updated. Sign in with your new password.')} />
        <button type="submit" className="tw-btn tw-btn-primary" disabled={busy || !longEnough(password)}>
          {busy ? tx('Please wait…') : tx('Update password')}
        </button>
      </form>
    </>
  );
}

/**
 * The password pages: without a reset token the visitor asks for a reset
 * link by e-mail; the link brings them back with its token to choose the new
 * password. Neither step signs anyone in.
 */
export function PasswordResetPage() {
  const tx = useTx();
  const token = new URLSearchParams(useLocation().search).get('token') ?? '';
  return (
    <SignedOutFrame>
      {token !== '' ? <CompleteForm key={token} token={token} /> : <RequestForm />}
      <p className="tw-small">
        <Link to="/login">{tx('Back to sign in')}</Link>
      </p>
    </SignedOutFrame>
  );
}
