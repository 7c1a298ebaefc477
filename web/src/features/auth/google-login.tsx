import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { apiBase } from '../../shared/api/server-origin';
import { finishGoogleSignIn, startGoogleSignIn } from './api/provider-calls';
import { safeNextPath } from './next-path';
import { trackFeature } from '../../shared/telemetry/usage';
import { useLanguage } from '../../shared/i18n/hooks';
import { resolvedLanguage } from '../../shared/i18n/language-state';
import { errorText, t } from '../../shared/i18n/translate';
import { waitForLoginProof } from '../deep-links';
import { currentHost } from '../../host/host';
import { abortableTimer } from './device-login-flow';
import { finishSignIn } from './finish-sign-in';
import { googleLoginFlow } from './google-login-flow';
import { AppleMark, GoogleMark } from './provider-marks';
import { isOpenableAddress } from './verify-url';

export const GOOGLE_ERRORS = ['google_cancelled', 'google_email_unverified', 'google_failed'];
export const SHARED_ERRORS = ['registration_closed', 'login_expired', 'email_in_use', 'server_error'];
export const APPLE_ERRORS = ['apple_cancelled', 'apple_email_unverified', 'apple_failed'];

/** The "error" parameter of a provider's redirect back, when it is one the button accepts. */
export function acceptedError(search: string, accepted: string[]): string | null {
  const code = new URLSearchParams(search).get('error');
  return code !== null && accepted.includes(code) ? code : null;
}

/** A full-page visit to the server's provider start, which brings the browser back here. */
function providerStartAddress(provider: 'google' | 'apple', search: string): string {
  const next = safeNextPath(search);
  return `${apiBase()}/auth/${provider}/start${next ? '?return=' + encodeURIComponent(next) : ''}`;
}

type View = { kind: 'idle' } | { kind: 'waiting'; url: string } | { kind: 'ended'; message: string };

export function GoogleLogin({ onDone }: { onDone: (workspaceId: string | null) => void }) {
  const lang = useLanguage();
  const client = useQueryClient();
  const location = useLocation();
  const [view, setView] = useState<View>(() => {
    const code = acceptedError(location.search, [...GOOGLE_ERRORS, ...SHARED_ERRORS]);
    return code ? { kind: 'ended', message: errorText(code, resolvedLanguage()) } : { kind: 'idle' };
  });
  const attempt = useRef<AbortController | null>(null);
  useEffect(() => () => attempt.current?.abort(), []);

  const fail = (code: string) => {
    trackFeature('auth.login.failed', { provider: 'google', reason: code });
    setView({ kind: 'ended', message: errorText(code, resolvedLanguage()) });
  };

  const begin = async () => {
    trackFeature('auth.login.clicked', { provider: 'google' });
    const host = currentHost();
    if (!host.signInOutside) {
      window.location.assign(providerStartAddress('google', location.search));
      return;
    }
    attempt.current?.abort();
    const ctl = new AbortController();
    attempt.current = ctl;
    setView({ kind: 'waiting', url: '' });
    const result = await googleLoginFlow(
      {
        start: () => startGoogleSignIn(ctl.signal),
        open: async (url) => isOpenableAddress(url) && host.openExternal(url),
        proof: waitForLoginProof,
        finish: (id, ticket, proof) => finishGoogleSignIn(id, ticket, proof, ctl.signal),
        sleep: abortableTimer,
      },
      {
        signal: ctl.signal,
        onStarted: (reply) => {
          if (attempt.current === ctl) setView({ kind: 'waiting', url: isOpenableAddress(reply.url) ? reply.url : '' });
        },
      },
    );
    if (attempt.current !== ctl) return;
    if (result.kind === 'cancelled') {
      setView({ kind: 'idle' });
      return;
    }
    if (result.kind === 'expired') {
      fail('login_expired');
      return;
    }
    if (result.kind === 'error') {
      fail(result.code);
      return;
    }
    let workspaceId: string | null;
    try {
      workspaceId = await finishSignIn(client, result.reply);
    } catch (err) {
      fail(err instanceof Error ? err.message : String(err));
      return;
    }
    trackFeature('auth.login.succeeded', { provider: 'google' });
    setView({ kind: 'idle' });
    onDone(workspaceId);
  };

  if (view.kind === 'waiting') {
    return (
      <div className="tw-provider-login" aria-busy="true">
        <p className="tw-muted">{t(lang, 'login.googleWaiting')}</p>
        {view.url ? (
          <a href={view.url} target="_blank" rel="noopener noreferrer">
            {t(lang, 'login.googleOpen')}
          </a>
        ) : null}
        <button
          type="button"
          className="tw-btn"
          onClick={() => {
            trackFeature('auth.login.cancelled', { provider: 'google' });
            attempt.current?.abort();
            attempt.current = null;
            setView({ kind: 'idle' });
          }}
        >
          {t(lang, 'login.cancel')}
        </button>
      </div>
    );
  }
  return (
    <div className="tw-provider-login">
      {view.kind === 'ended' ? (
        <p className="tw-alert" role="alert">
          {view.message}
        </p>
      ) : null}
      <button type="button" className="tw-btn tw-provider" onClick={() => void begin()}>
        <GoogleMark /> {t(lang, 'login.google')}
      </button>
    </div>
  );
}

/** Apple sign-in, in a browser only: a full-page visit to the server's start address. */
export function AppleLogin({ showShared }: { showShared: boolean }) {
  const lang = useLanguage();
  const location = useLocation();
  const code = acceptedError(location.search, showShared ? [...APPLE_ERRORS, ...SHARED_ERRORS] : APPLE_ERRORS);
  return (
    <div className="tw-provider-login">
      {code ? (
        <p className="tw-alert" role="alert">
          {errorText(code, lang)}
        </p>
      ) : null}
      <button
        type="button"
        className="tw-btn tw-provider"
        onClick={() => {
          trackFeature('auth.login.clicked', { provider: 'apple' });
          window.location.assign(providerStartAddress('apple', location.search));
        }}
      >
        <AppleMark /> {t(lang, 'login.apple')}
      </button>
    </div>
  );
}
