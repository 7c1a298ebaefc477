import { useQueryClient } from '@tanstack/react-query';
import { Mail } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { reportCrash } from '../../shared/telemetry/report-crash';
import { trackFeature } from '../../shared/telemetry/usage';
import { useLanguage } from '../../shared/i18n/hooks';
import { resolvedLanguage } from '../../shared/i18n/language-state';
import { errorText, t } from '../../shared/i18n/translate';
import { onLoginProof } from '../deep-links';
import { HelpRequestButton } from '../telemetry';
import { UsageStatsToggle } from '../telemetry';
import { currentHost } from '../../host/host';
import { pollDeviceLogin, WakeableSleep, type DeviceLoginResult } from './device-login-flow';
import { finishSignIn } from './finish-sign-in';
import { pollDeviceSignIn, startDeviceSignIn } from './api/provider-calls';
import { GithubMark, GoogleMark } from './provider-marks';
import { deviceVerifyUrl, openBlankWindow } from './verify-url';

type Provider = 'google' | 'github' | null;

type View = { kind: 'idle' } | { kind: 'waiting'; code: string; url: string } | { kind: 'ended'; message: string };

/** The server gave an approval address the page may not open. */
const BAD_VERIFY_URL = 'invalid_verify_url';

export interface DeviceLoginProps {
  onDone: (workspaceId: string | null) => void;
  choose?: boolean;
}

/** Device sign-in: the user approves an approval code in a browser window; the page polls until it is approved. */
export function DeviceLogin({ onDone, choose = false }: DeviceLoginProps) {
  const lang = useLanguage();
  const client = useQueryClient();
  const [view, setView] = useState<View>({ kind: 'idle' });
  const [copied, setCopied] = useState(false);
  const attempt = useRef<AbortController | null>(null);
  const approvalCode = useRef<string | null>(null);
  const wakeable = useRef<WakeableSleep | null>(null);
  const providerRef = useRef<string>('email');

  useEffect(
    () =>
      onLoginProof((userCode, proof) => {
        const code = approvalCode.current;
        if (code !== null && userCode.toUpperCase() === code.toUpperCase()) wakeable.current?.offer(proof);
      }),
    [],
  );
  useEffect(() => () => attempt.current?.abort(), []);

  const ended = (result: Exclude<DeviceLoginResult, { kind: 'approved' | 'cancelled' }>, provider: string) => {
    if (result.kind === 'expired') {
      trackFeature('auth.login.failed', { provider, reason: 'expired' });
      setView({ kind: 'ended', message: t(resolvedLanguage(), 'login.expired') });
      return;
    }
    if (result.kind === 'denied') {
      trackFeature('auth.login.failed', { provider, reason: 'denied' });
      setView({ kind: 'ended', message: t(resolvedLanguage(), 'login.denied') });
      return;
    }
    trackFeature('auth.login.failed', { provider, reason: result.code });
    reportCrash({
      type: 'error',
      name: 'DeviceLoginError',
      message: `device login failed (${provider}): ${result.code.slice(0, 200)}`,
      stack: '',
    });
    setView({ kind: 'ended', message: errorText(result.code, resolvedLanguage()) });
  };

  const begin = async (provider: Provider) => {
    attempt.current?.abort();
    const ctl = new AbortController();
    attempt.current = ctl;
    const host = currentHost();
    const blank = host.signInOutside ? null : openBlankWindow();
    ctl.signal.addEventListener('abort', () => blank?.close(), { once: true });
    setCopied(false);
    approvalCode.current = null;
    const sleep = new WakeableSleep();
    wakeable.current = sleep;
    const name = provider ?? 'email';
    providerRef.current = name;
    trackFeature('auth.login.clicked', { provider: name });
    setView({ kind: 'waiting', code: '', url: '' });
    let badAddress = false;

    const result = await pollDeviceLogin(
      {
        start: () => startDeviceSignIn(provider, ctl.signal),
        poll: (deviceCode, proof) => pollDeviceSignIn(deviceCode, proof, ctl.signal),
        sleep: sleep.sleep,
        now: Date.now,
      },
      {
        signal: ctl.signal,
        getProof: () => sleep.take(),
        onCode: (userCode, verifyUrl) => {
          approvalCode.current = userCode;
          const url = deviceVerifyUrl(verifyUrl, { inShell: host.signInOutside, provider, choose });
          if (url === null) {
            badAddress = true;
            ctl.abort();
            return;
          }
          setView({ kind: 'waiting', code: userCode, url });
          if (host.signInOutside) void host.openExternal(url);
          else blank?.navigate(url);
        },
      },
    );
    if (result.kind !== 'approved') blank?.close();
    if (attempt.current !== ctl) return;
    approvalCode.current = null;
    if (badAddress) {
      ended({ kind: 'error', code: BAD_VERIFY_URL }, name);
      return;
    }
    if (result.kind === 'cancelled') {
      setView({ kind: 'idle' });
      return;
    }
    if (result.kind !== 'approved') {
      ended(result, name);
      return;
    }
    let workspaceId: string | null;
    try {
      workspaceId = await finishSignIn(client, result.reply);
    } catch (err) {
      ended({ kind: 'error', code: err instanceof Error ? err.message : String(err) }, name);
      return;
    }
    trackFeature('auth.login.succeeded', { provider: name });
    if (attempt.current !== ctl) return;
    setView({ kind: 'idle' });
    onDone(workspaceId);
  };

  const cancel = () => {
    trackFeature('auth.login.cancelled', { provider: providerRef.current });
    approvalCode.current = null;
    attempt.current?.abort();
    attempt.current = null;
    setView({ kind: 'idle' });
  };

  if (view.kind === 'waiting') {
    return (
      <div className="tw-device-login" aria-busy="true">
        {view.code ? (
          <div className="tw-device-code">
            <span className="tw-muted">{t(lang, 'login.code')}</span>
            <code className="tw-code" data-testid="approval-code">
              {view.code}
            </code>
            <div className="tw-row">
              <a href={view.url} target="_blank" rel="noopener noreferrer">
                {t(lang, 'login.open')}
              </a>
              <button
                type="button"
                className="tw-btn"
                onClick={() => {
                  void navigator.clipboard?.writeText(view.url).then(
                    () => setCopied(true),
                    () => undefined,
                  );
                }}
              >
                {t(lang, copied ? 'login.copied' : 'login.copy')}
              </button>
            </div>
          </div>
        ) : null}
        <p className="tw-muted">{t(lang, 'login.waiting')}</p>
        <button type="button" className="tw-btn" onClick={cancel}>
          {t(lang, 'login.cancel')}
        </button>
        <HelpRequestButton flow="tidewren_device" />
      </div>
    );
  }

  return (
    <div className="tw-device-login">
      {view.kind === 'ended' ? (
        <p className="tw-alert" role="alert">
          {view.message}
        </p>
      ) : null}
      <button type="button" className="tw-btn tw-provider" onClick={() => void begin('google')}>
        <GoogleMark /> {t(lang, 'login.google')}
      </button>
      <button type="button" className="tw-btn tw-provider" onClick={() => void begin('github')}>
        <GithubMark /> {t(lang, 'login.github')}
      </button>
      <button type="button" className="tw-btn tw-provider" onClick={() => void begin(null)}>
        <Mail aria-hidden="true" size={16} /> {t(lang, 'login.email')}
      </button>
      <p className="tw-muted tw-small">{t(lang, 'login.foot')}</p>
      {choose ? <p className="tw-muted tw-small">{t(lang, 'invite.accountHint')}</p> : null}
      <UsageStatsToggle compact />
      <HelpRequestButton key={view.kind} flow={view.kind === 'ended' ? 'tidewren_device' : 'tidewren_login'} />
    </div>
  );
}
