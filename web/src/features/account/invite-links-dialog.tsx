import { useQuery, useQueryClient } from '@tanstack/react-query';
import './account.css';
import { useId, useRef, useState, type FormEvent } from 'react';
import type { EmailInviteAnswer, InviteLinkCreated } from '../../../../protocol/src/account';
import { errorMessage } from '../../shared/api/error-message';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { useAuthConfig } from '../../shared/session/session-queries';
import { Modal } from '../../shared/ui/modal';
import { createInviteLink, inviteLinksQueryOptions, revokeInviteLink, sendEmailInvite } from './api/invite-links-api';
import { CopyField, copyText } from './copy-field';

const EMAIL_MAX = 255;

function dateText(iso: string, lang: string): string {
  const ms = Date.parse(iso);
  if (!Number.isFinite(ms)) return iso;
  return new Intl.DateTimeFormat(lang === 'en' ? 'en-US' : lang, { dateStyle: 'medium', timeStyle: 'short' }).format(ms);
}

/** Shares through the system's share sheet; false when there is none or it failed, null when the user cancelled it. */
async function shareUrl(url: string): Promise<boolean | null> {
  if (typeof navigator.share !== 'function') return false;
  try {
    await navigator.share({ url });
    return true;
  } catch (err) {
    return err instanceof DOMException && err.name === 'AbortError' ? null : false;
  }
}

/**
 * Bringing teammates in: a shared link valid for a week (admins, where the
 * server allows links), or a one-time link by e-mail. A link whose copying
 * failed is still shown in full, so it can be copied by hand.
 */
export function InviteLinksDialog({ admin, onClose }: { admin: boolean; onClose: () => void }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const config = useAuthConfig();
  const linksEnabled = admin && config.data?.inviteLinks === true;
  const links = useQuery(inviteLinksQueryOptions(linksEnabled));
  const titleId = useId();
  const emailId = useId();

  const [created, setCreated] = useState<InviteLinkCreated | null>(null);
  const [linkNote, setLinkNote] = useState<string | null>(null);
  const [email, setEmail] = useState('');
  const [emailResult, setEmailResult] = useState<EmailInviteAnswer & { email: string } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  const run = async (what: string, action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(what);
    setError(null);
    try {
      await action();
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      running.current = false;
      setBusy(null);
    }
  };

  const createOrCopy = () =>
    run('link', async () => {
      if (created) {
        const ok = await copyText(created.inviteUrl);
        setLinkNote(ok ? tx('Copied. Paste it into a chat or message.') : tx('Link created. Select the URL below and copy it manually.'));
        return;
      }
      const answer = await createInviteLink();
      setCreated(answer);
      void client.invalidateQueries({ queryKey: inviteLinksQueryOptions(true).queryKey });
      const ok = await copyText(answer.inviteUrl);
      setLinkNote(ok ? tx('Copied. Paste it into a chat or message.') : tx('Link created. Select the URL below and copy it manually.'));
    });

  const share = async () => {
    if (!created) return;
    const shared = await shareUrl(created.inviteUrl);
    if (shared === false) {
      const ok = await copyText(created.inviteUrl);
      setLinkNote(ok ? tx('Copied. Paste it into a chat or message.') : tx('Link created. Select the URL below and copy it manually.'));
    }
  };

  const revoke = (id: string) =>
    run('revoke:' + id, async () => {
      await revokeInviteLink(id);
      if (created?.inviteLinkId === id) {
        setCreated(null);
        setLinkNote(null);
      }
      await client.invalidateQueries({ queryKey: inviteLinksQueryOptions(true).queryKey });
    });

  const sendEmail = (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (address === '') return;
    void run('email', async () => {
      const answer = await sendEmailInvite(address);
      setEmailResult({ ...answer, email: address });
      // Emptied only once the invitation exists; a failure keeps the address for another try.
      setEmail('');
    });
  };

  const now = Date.now();
  const list = links.data?.links ?? [];

  return (
    <Modal onClose={onClose} className="tw-invite-dialog" label={tx('Invite teammate')}>
      <h2 id={titleId}>{tx('Invite teammate')}</h2>
      <p className="tw-muted">{tx('Share a link and start chatting in the same team.')}</p>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      {config.isPending ? (
        <p className="tw-muted">{tx('Loading invitation options…')}</p>
      ) : config.isError ? (
        <div className="tw-row">
          <p className="tw-alert">{tx('Could not load invitation options.')}</p>
          <button type="button" className="tw-btn" onClick={() => void config.refetch()}>
            {tx('Try again')}
          </button>
        </div>
      ) : admin ? (
        linksEnabled ? (
          <section className="tw-account-stack" aria-label={tx('Invite by link')}>
            <h3>{tx('Invite by link')}</h3>
            <p className="tw-small tw-muted">{tx('Anyone with this link can join as a member for 7 days. A verified email is required.')}</p>
            <div className="tw-row">
              <button type="button" className="tw-btn tw-btn-primary" disabled={busy !== null} onClick={() => void createOrCopy()}>
                {busy === 'link' ? tx('Loading invitation options…') : created ? tx('Copy invite link') : tx('Create and copy invite link')}
              </button>
            </div>
            {linkNote ? (
              <p className="tw-small" role="status">
                {linkNote}
              </p>
            ) : null}
            {created ? (
              <>
                <CopyField label={tx('Share invite URL')} text={created.inviteUrl} />
                <p className="tw-small tw-muted">{tx('Expires: {date}', { date: dateText(created.expiresAt, lang) })}</p>
                <div className="tw-row">
                  <button type="button" className="tw-btn" onClick={() => void share()}>
                    {tx('Share link')}
                  </button>
                </div>
              </>
            ) : null}
            {links.isError ? (
              <div className="tw-row">
                <p className="tw-alert">{tx('Could not load invitation options.')}</p>
                <button type="button" className="tw-btn" onClick={() => void links.refetch()}>
                  {tx('Try again')}
                </button>
              </div>
            ) : (
              <details>
                <summary>
                  {tx('Manage created links')} ({list.length})
                </summary>
                <ul className="tw-invite-links">
                  {list.map((link) => {
                    const expired = !(Date.parse(link.expiresAt) > now);
                    return (
                      <li key={link.id}>
                        <span className="tw-small">{tx('Expires: {date}', { date: dateText(link.expiresAt, lang) })}</span>
                        {link.revokedAt ? (
                          <span className="tw-small tw-muted">{tx('Revoked')}</span>
                        ) : expired ? (
                          <span className="tw-small tw-muted">{tx('Expired')}</span>
                        ) : (
                          <button type="button" className="tw-btn" disabled={busy !== null} onClick={() => void revoke(link.id)}>
                            {tx('Revoke')}
                          </button>
                        )}
                      </li>
                    );
                  })}
                </ul>
              </details>
            )}
          </section>
        ) : (
          <p className="tw-small tw-muted">{tx('Share links are unavailable for this team. Invite by email instead.')}</p>
        )
      ) : null}
      <section className="tw-account-stack" aria-label={tx('Invite by email')}>
        <h3>{tx('Invite by email')}</h3>
        <p className="tw-small tw-muted">{tx('Send a one-time invitation link to one teammate.')}</p>
        <form className="tw-row" onSubmit={sendEmail}>
          <label className="tw-field" htmlFor={emailId}>
            <span>{tx('Email')}</span>
            <input
              id={emailId}
              type="email"
              name="inviteEmail"
              autoComplete="off"
              maxLength={EMAIL_MAX}
              placeholder="teammate@example.com"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          <button type="submit" className="tw-btn" disabled={email.trim() === '' || busy !== null}>
            {busy === 'email' ? tx('Sending…') : tx('Send email invite')}
          </button>
        </form>
        {emailResult ? (
          <>
            <p className="tw-small" role="status">
              {emailResult.emailSent
                ? tx('Invitation email sent to {email}.', { email: emailResult.email })
                : tx('Invitation created, but email was not sent. Copy the link below and send it yourself.')}
            </p>
            <CopyField label={tx('Email invite URL')} text={emailResult.inviteUrl} />
          </>
        ) : null}
      </section>
      <div className="tw-row">
        <button type="button" className="tw-btn" onClick={onClose}>
          {tx('Close')}
        </button>
      </div>
    </Modal>
  );
}
