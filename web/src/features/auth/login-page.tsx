import { useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { errorMessage } from '../../shared/api/error-message';
import { safeNextPath } from './next-path';
import { meQueryOptions, useAuthConfig, useRegistrationOpen } from '../../shared/session/session-queries';
import { useLanguage } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { LoginUpdateFooter } from '../shell-updates';
import { currentHost } from '../../host/host';
import { HelpRequestButton } from '../telemetry';
import { SignedOutFrame } from '../../shared/ui/signed-out-frame';
import { login } from './api/account-calls';
import { authModeOf } from './auth-mode';
import { DeviceLogin } from './device-login';
import { afterSignInPath } from './finish-sign-in';
import { AppleLogin, GoogleLogin } from './google-login';

function LocalForm() {
  const lang = useLanguage();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setBusy(true);
    try {
      await login(email, password);
      await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      navigate(safeNextPath(location.search) ?? '/', { replace: true });
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="tw-login-form" onSubmit={(e) => void submit(e)}>
      <label className="tw-field">
        <span>{t(lang, 'ui.email')}</span>
        <input type="email" name="email" autoComplete="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
      </label>
      <label className="tw-field">
        <span>{t(lang, 'ui.password')}</span>
        <input
          type="password"
          name="password"
          autoComplete="current-password"
          required
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <Link to="/forgot-password" className="tw-small">
        {t(lang, 'ui.forgotYourPassword')}
      </Link>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      <button type="submit" className="tw-btn tw-btn-primary" disabled={busy}>
        {t(lang, 'ui.signIn')}
      </button>
    </form>
  );
}

/** The sign-in page: what it offers follows the server's sign-in configuration. */
export function LoginPage() {
  const lang = useLanguage();
  const config = useAuthConfig();
  const registration = useRegistrationOpen();
  const navigate = useNavigate();
  const location = useLocation();
  const mode = authModeOf(config);
  const signInOutside = currentHost().signInOutside;
  const done = (workspaceId: string | null) => navigate(afterSignInPath(safeNextPath(location.search), workspaceId), { replace: true });

  const google = config.data?.googleLogin === true;
  const apple = config.data?.appleWebLogin === true && !signInOutside;
  const local = mode === 'local' || mode === 'local+vellicor';

  return (
    <SignedOutFrame below={<LoginUpdateFooter />}>
      {mode === 'vellicor' || local ? (
        <>
          <h1>{t(lang, mode === 'vellicor' ? 'login.title' : 'ui.welcomeBack')}</h1>
          <p className="tw-muted">{t(lang, mode === 'vellicor' ? 'login.sub' : 'ui.signInToYourWorkspace')}</p>
        </>
      ) : null}
      {mode === 'pending' ? <div className="tw-placeholder" aria-busy="true" /> : null}
      {mode === 'unreachable' ? (
        <div>
          <p className="tw-alert" role="alert">
            {t(lang, 'login.unreachable')}
          </p>
          <button type="button" className="tw-btn" disabled={config.isFetching} onClick={() => void config.refetch()}>
            {t(lang, 'login.tryAgain')}
          </button>
        </div>
      ) : null}
      {mode === 'vellicor' ? <DeviceLogin onDone={done} /> : null}
      {local ? (
        <>
          {google ? <GoogleLogin onDone={done} /> : null}
          {apple ? <AppleLogin showShared={!google} /> : null}
          {google || apple ? <div className="tw-divider">{t(lang, 'login.or')}</div> : null}
          <LocalForm />
          {mode === 'local+vellicor' ? <DeviceLogin onDone={done} /> : null}
          {registration.data?.open === true ? (
            <p className="tw-small">
              {t(lang, 'ui.noWorkspaceYet')} <Link to="/signup">{t(lang, 'ui.createOne')}</Link>
            </p>
          ) : null}
        </>
      ) : null}
      {mode === 'local' || mode === 'pending' || mode === 'unreachable' ? <HelpRequestButton flow="tidewren_login" /> : null}
    </SignedOutFrame>
  );
}
