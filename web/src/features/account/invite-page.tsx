import { useQuery, useQueryClient } from '@tanstack/react-query';
import './account.css';
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { TEAM_NAME_MAX, type InvitationAnswer } from '../../../../protocol/src/account';
import { errorMessage } from '../../shared/api/error-message';
import { tokenStore } from '../../shared/api/token-store';
import { useTx } from '../../shared/i18n/hooks';
import { meQueryOptions, useAuthConfig, useMe } from '../../shared/session/session-queries';
import { SignedOutFrame } from '../../shared/ui/signed-out-frame';
import { acceptInviteWithAccount, DeviceLogin, inviteLoginPath, logOut, registerAccount } from '../auth';
import { clearAllDrafts } from '../composer';
import { isMessagesKey } from '../conversations';
import { refreshRecordFirst, switchWorkspace } from '../layout';
import { paneStore } from '../../shared/panes/pane-store';
import { acceptInviteAsSelf, invitationQueryOptions, resendVerification } from './api/invitation-api';
import { browserFacts, canAcceptAsSelf, inviteSignInRoute, mobilePlatform, MOBILE_APP, openInAppLink, type MobilePlatform } from './invite-rules';
import { PASSWORD_MIN, longEnough } from './password-rule';

/** The longest handle the server keeps (its rule: 2–40 letters, digits, dots, dashes). */
const HANDLE_MAX = 40;
const EMAIL_MAX = 255;

type Tx = ReturnType<typeof useTx>;

function OpenInApp({ token, platform, tx }: { token: string; platform: MobilePlatform; tx: Tx }) {
  const link = openInAppLink(token, platform);
  if (link === null) return null;
  const store = MOBILE_APP.storeUrl[platform];
  const storeName = platform === 'ios' ? tx('the App Store') : tx('Google Play');
  return (
    <section className="tw-account-box" aria-label={tx('On your phone? Join in the Tidewren app')}>
      <h2>{tx('On your phone? Join in the Tidewren app')}</h2>
      <a className="tw-btn tw-btn-primary" href={link}>
        {tx('Open in the Tidewren app')}
      </a>
      {store ? (
        <>
          <a href={store}>{tx('No app yet? Get it from {store}', { store: storeName })}</a>
          <p className="tw-small tw-muted">{tx('After installing, come back to this page and tap “Open in the Tidewren app”.')}</p>
        </>
      ) : (
        <p className="tw-small tw-muted">{tx('The mobile app is awaiting store approval. Open it if already installed, or continue in your browser.')}</p>
      )}
      <p className="tw-small tw-muted">{tx('Or continue in the browser')}</p>
    </section>
  );
}

/**
 * Where every invitation lands. What it offers depends on who looks: a member
 * opens the team, a signed-in account joins (after verifying its address for
 * a shared link), someone else is told which address the invitation is for,
 * and a signed-out visitor creates an account or signs in. The invitation is
 * read again whenever the sign-in changes, so one visit leads from signed out
 * to joined.
 */
export function InvitePage({ platform = mobilePlatform(browserFacts()) }: { platform?: MobilePlatform | null }) {
  const tx = useTx();
  const token = useParams().token ?? '';
  const client = useQueryClient();
  const navigate = useNavigate();
  const me = useMe().data ?? null;
  const invitation = useQuery(invitationQueryOptions(token));
  const authConfig = useAuthConfig();

  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const running = useRef(false);

  const [email, setEmail] = useState('');
  const [name, setName] = useState('');
  const [handle, setHandle] = useState('');
  const [password, setPassword] = useState('');

  const refetchBoth = async () => {
    await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
    await invitation.refetch();
  };

  /** One action at a time; its failure is shown in words and nothing the user typed is dropped. */
  const run = async (what: string, action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(what);
    setError(null);
    setNotice(null);
    try {
      await action();
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      running.current = false;
      setBusy(null);
    }
  };

  const joined = async () => {
    const panes = paneStore.getState();
    panes.closeDetails();
    panes.closeThread();
    await refreshRecordFirst(client);
    await client.invalidateQueries({ predicate: (q) => !isMessagesKey(q.queryKey) });
    navigate('/', { replace: true });
  };

  const data = invitation.data;
  const team = data?.workspace?.name ?? null;

  const openTeam = () =>
    run('open', async () => {
      await switchWorkspace(data!.workspace!.id);
      await joined();
    });
  const joinAsSelf = () =>
    run('join', async () => {
      await acceptInviteAsSelf(token);
      await joined();
    });
  const resend = () =>
    run('resend', async () => {
      await resendVerification();
      await refetchBoth();
      setNotice(tx('Verification email sent. Check your inbox.'));
    });
  const checkVerified = () => run('verified', refetchBoth);
  const switchAccount = () =>
    run('switch', async () => {
      clearAllDrafts();
      try {
        await logOut();
      } finally {
        tokenStore.clear();
      }
      await refetchBoth();
    });

  const localAccount = authConfig.data?.localAccount === true;
  const submitForm = (event: FormEvent) => {
    event.preventDefault();
    if (!formReady) return;
    const fields = { email: email.trim(), name: name.trim(), handle: handle.trim(), password };
    void run('form', async () => {
      if (localAccount) {
        await registerAccount(fields);
        setPassword('');
        await refetchBoth();
      } else {
        await acceptInviteWithAccount({ token, ...fields });
        await joined();
      }
    });
  };
  const formReady = email.trim() !== '' && name.trim() !== '' && handle.trim() !== '' && longEnough(password);

  let body: ReactNode;
  if (invitation.isPending) {
    body = (
      <p className="tw-muted" role="status">
        {tx('Checking your invitation…')}
      </p>
    );
  } else if (invitation.isError || !data) {
    body = (
      <div className="tw-account-stack">
        <h2>{tx('Could not open this invitation')}</h2>
        <p className="tw-alert" role="alert">
          {errorMessage(invitation.error)}
        </p>
        <div className="tw-row">
          <button type="button" className="tw-btn" onClick={() => void invitation.refetch()}>
            {tx('Try again')}
          </button>
        </div>
        <p className="tw-small tw-muted">{tx('If the link expired or was revoked, ask the inviter for a new link.')}</p>
      </div>
    );
  } else {
    body = (
      <div className="tw-account-stack">
        {data.workspace ? (
          <section className="tw-account-box" aria-label={tx('Team you are joining')}>
            <span className="tw-small tw-muted">{tx('Team you are joining')}</span>
            <strong>{data.workspace.name}</strong>
            <span className="tw-muted" dir="ltr">@{data.workspace.handle}</span>
            <span className="tw-small">
              {data.kind === 'link' ? tx('Team share link · member access') : tx('Invitation for {email}', { email: data.emailHint ?? '' })}
            </span>
            <span className="tw-small tw-muted">{tx("Once you join, you can chat in the team's public channels.")}</span>
          </section>
        ) : null}
        {platform ? <OpenInApp token={token} platform={platform} tx={tx} /> : null}
        {data.viewer ? signedInBlock(data) : signedOutBlock(data)}
        {notice ? (
          <p className="tw-ok" role="status">
            {notice}
          </p>
        ) : null}
        {error ? (
          <p className="tw-alert" role="alert">
            {error}
          </p>
        ) : null}
      </div>
    );
  }

  function signedInBlock(inv: InvitationAnswer): ReactNode {
    const viewer = inv.viewer!;
    const verify = localAccount && inv.kind === 'link' && !viewer.alreadyMember && me?.user.emailVerified === false;
    let action: ReactNode = null;
    if (viewer.alreadyMember) {
      action = (
        <>
          <p>{tx('You are already a member of this team.')}</p>
          <button type="button" className="tw-btn tw-btn-primary" disabled={busy !== null || !inv.workspace} onClick={() => void openTeam()}>
            {busy === 'open' ? tx('Opening team…') : tx('Open team chat')}
          </button>
        </>
      );
    } else if (verify) {
      action = (
        <>
          <p>{tx('Verify your email using the message in your inbox, then return here to check. You can resend it if it has not arrived.')}</p>
          <div className="tw-row">
            <button type="button" className="tw-btn tw-btn-primary" disabled={busy !== null} onClick={() => void checkVerified()}>
              {tx('I verified my email')}
            </button>
            <button type="button" className="tw-btn" disabled={busy !== null} onClick={() => void resend()}>
              {tx('Resend verification email')}
            </button>
          </div>
        </>
      );
    } else if (canAcceptAsSelf(inv)) {
      action = (
        <>
          {inv.kind === 'link' ? <p className="tw-small tw-muted">{tx('A verified email is required for shared links.')}</p> : null}
          <button type="button" className="tw-btn tw-btn-primary" disabled={busy !== null} onClick={() => void joinAsSelf()}>
            {busy === 'join' ? tx('Joining…') : tx('Join {team}', { team: team ?? '' })}
          </button>
        </>
      );
    } else if (inv.kind !== 'link') {
      action = <p>{tx('This invitation is for {email}. Sign in with that email address.', { email: inv.emailHint ?? '' })}</p>;
    }
    return (
      <div className="tw-account-stack">
        <p className="tw-muted">{tx('Signed in as {email}', { email: viewer.email })}</p>
        {action}
        <div>
          <button type="button" className="tw-link-btn" disabled={busy !== null} onClick={() => void switchAccount()}>
            {tx('Sign in with a different account')}
          </button>
        </div>
      </div>
    );
  }

  function signedOutBlock(inv: InvitationAnswer): ReactNode {
    if (authConfig.isPending) return <p className="tw-muted">{tx('Checking sign-in options…')}</p>;
    if (authConfig.isError || !authConfig.data) {
      return (
        <div className="tw-row">
          <p className="tw-alert" role="alert">
            {tx('Could not load sign-in options. Please try again.')}
          </p>
          <button type="button" className="tw-btn" onClick={() => void authConfig.refetch()}>
            {tx('Try again')}
          </button>
        </div>
      );
    }
    const route = inviteSignInRoute(inv, authConfig.data);
    if (route === 'unavailable') return <p>{tx('Sign-in is unavailable here. Ask the team admin for an email invitation or help.')}</p>;
    if (route === 'vellicor') {
      return (
        <div className="tw-account-stack">
          <p>
            {inv.kind === 'link'
              ? tx('Sign in or create an account below, then join this team.')
              : tx('Sign in with the invited account, {email}.', { email: inv.emailHint ?? '' })}
          </p>
          <DeviceLogin choose onDone={() => void invitation.refetch()} />
        </div>
      );
    }
    return (
      <div className="tw-account-stack">
        {localAccount ? (
          <p className="tw-muted">
            {tx('Create a Tidewren account, then return to this invitation to join the team. For an existing account or Google or Apple, sign in below.')}
          </p>
        ) : null}
        <form className="tw-login-form" onSubmit={submitForm}>
          <label className="tw-field">
            <span>{tx('Email')}</span>
            <input type="email" name="email" autoComplete="email" required maxLength={EMAIL_MAX} value={email} onChange={(e) => setEmail(e.target.value)} />
          </label>
          <label className="tw-field">
            <span>{tx('Full name')}</span>
            <input name="name" autoComplete="name" required maxLength={TEAM_NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="tw-field">
            <span>{tx('Handle')}</span>
            <input
              name="handle"
              autoComplete="username"
              autoCapitalize="none"
              spellCheck={false}
              required
              maxLength={HANDLE_MAX}
              value={handle}
              onChange={(e) => setHandle(e.target.value.toLowerCase())}
            />
          </label>
          <label className="tw-field">
            <span>{tx('Password')}</span>
            <input
              type="password"
              name="password"
              autoComplete="new-password"
              required
              minLength={PASSWORD_MIN}
              placeholder={tx('At least 8 characters')}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <button type="submit" className="tw-btn tw-btn-primary" disabled={!formReady || busy !== null}>
            {busy === 'form' ? tx('Joining…') : localAccount ? tx('Create your account') : tx('Join {team}', { team: team ?? '' })}
          </button>
        </form>
        <p className="tw-small">
          {tx('Already have an account?')} <Link to={inviteLoginPath(token)}>{tx('Sign in')}</Link>
        </p>
        <p className="tw-small tw-muted">{tx("We'll bring you back to this invitation after sign-in.")}</p>
      </div>
    );
  }

  return (
    <SignedOutFrame>
      <h1>{team ? tx('Join {team}', { team }) : tx("You're invited to a team")}</h1>
      <p className="tw-muted">{tx('One link brings everyone into the same conversation.')}</p>
      {body}
    </SignedOutFrame>
  );
}
