import { useQueryClient } from '@tanstack/react-query';
import { useId, useRef, useState, type FormEvent } from 'react';
import { Link, Navigate, useNavigate } from 'react-router';
import { errorMessage } from '../../shared/api/error-message';
import { useDeviceOnlyAuth } from '../../shared/session/session-queries';
import { signup } from '../auth';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { SignedOutFrame } from '../../shared/ui/signed-out-frame';
import { PASSWORD_MIN, longEnough } from './password-rule';

/** What the second step needs before "Continue" can send it. */
export function accountReady(fields: { name: string; handle: string; email: string; password: string }): boolean {
  return fields.name.trim() !== '' && fields.handle.trim() !== '' && fields.email.trim() !== '' && longEnough(fields.password);
}

/**
 * Sign-up: a new team and its first admin, in two steps (the team's name,
 * then the account). A server that only signs in through the device flow has
 * no sign-up of its own, so the page hands over to sign-in there.
 */
export function SignupPage() {
  const lang = useLanguage();
  const tx = useTx();
  const client = useQueryClient();
  const navigate = useNavigate();
  const deviceOnly = useDeviceOnlyAuth();
  const titleId = useId();

  const [step, setStep] = useState<1 | 2>(1);
  const [workspaceName, setWorkspaceName] = useState('');
  const [name, setName] = useState('');
  const [handle, setHandle] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Guards against a second send from a double press before the disabled state has rendered.
  const inFlight = useRef(false);

  if (deviceOnly) return <Navigate replace to="/login" />;

  const toAccount = (event: FormEvent) => {
    event.preventDefault();
    if (workspaceName.trim() === '') return;
    setStep(2);
  };

  const back = () => {
    setError(null);
    setStep(1);
  };

  const ready = accountReady({ name, handle, email, password });

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || inFlight.current) return;
    inFlight.current = true;
    setError(null);
    setBusy(true);
    try {
      await signup({
        email: email.trim(),
        password,
        name: name.trim(),
        handle: handle.trim(),
        workspaceName: workspaceName.trim(),
      });
      await client.invalidateQueries();
      navigate('/', { replace: true });
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  return (
    <SignedOutFrame>
      <p className="tw-small tw-muted">{tx('Step {step} of 2', { step })}</p>
      {step === 1 ? (
        <>
          <h1 id={titleId}>{tx('Name your workspace')}</h1>
          <p className="tw-muted">{tx('Tidewren is team chat where people and AI agents work together in the same conversations.')}</p>
          <p className="tw-muted">{tx('Name your team and create your account. You can link a workspace bot later.')}</p>
          <form className="tw-login-form" onSubmit={toAccount}>
            <div className="tw-field">
              <input
                name="workspaceName"
                aria-labelledby={titleId}
                placeholder={tx('Acme Team')}
                autoComplete="organization"
                required
                value={workspaceName}
                onChange={(e) => setWorkspaceName(e.target.value)}
              />
            </div>
            <button type="submit" className="tw-btn tw-btn-primary">
              {tx('Continue')}
            </button>
          </form>
        </>
      ) : (
        <>
          <h1>{tx('Create your account')}</h1>
          <p className="tw-muted">{tx("You'll be workspace admin.")}</p>
          <form className="tw-login-form" onSubmit={(e) => void create(e)}>
            <label className="tw-field">
              <span>{tx('Full name')}</span>
              <input name="name" autoComplete="name" required value={name} onChange={(e) => setName(e.target.value)} />
            </label>
            <label className="tw-field">
              <span>{tx('handle')}</span>
              <input
                name="handle"
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
                required
                value={handle}
                onChange={(e) => setHandle(e.target.value.toLowerCase())}
              />
            </label>
            <label className="tw-field">
              <span>{t(lang, 'ui.email')}</span>
              <input
                type="email"
                name="email"
                autoComplete="email"
                placeholder="you@example.com"
                required
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <label className="tw-field">
              <span>{tx('Password (8+ chars)')}</span>
              <input
                type="password"
                name="password"
                autoComplete="new-password"
                minLength={PASSWORD_MIN}
                required
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
            {error ? (
              <p className="tw-alert" role="alert">
                {error}
              </p>
            ) : null}
            <div className="tw-row">
              <button type="button" className="tw-btn" disabled={busy} onClick={back}>
                {tx('Back')}
              </button>
              <button type="submit" className="tw-btn tw-btn-primary" disabled={!ready || busy}>
                {busy ? tx('Creating…') : tx('Continue')}
              </button>
            </div>
          </form>
        </>
      )}
      <p className="tw-small">
        {tx('Already have an account?')} <Link to="/login">{t(lang, 'ui.signIn')}</Link>
      </p>
    </SignedOutFrame>
  );
}
