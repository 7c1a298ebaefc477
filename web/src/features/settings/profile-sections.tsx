import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState, type FormEvent } from 'react';
import type { UserRecord } from '../../../../protocol/src/api';
import { workspaceErrorMessage } from '../../shared/api/error-message';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { meQueryOptions, useDeviceOnlyAuth, useMe } from '../../shared/session/session-queries';
import {
  activeStatus,
  codePoints,
  expiryOfChoice,
  firstDayOfWeek,
  profileLocale,
  STATUS_EXPIRY_CHOICES,
  STATUS_PRESETS,
  STATUS_TEXT_MAX,
  statusLabel,
  validateStatus,
  type ExpiryChoice,
} from '../../shared/status/status-model';
import { useStatusExpiry } from '../../shared/status/status-views';
import { applyUserAnswer, codeOf, profileErrorText } from '../profile';
import { changePassword, updateProfile, updateStatus } from './api/account-api';

export function ProfileSection({ user }: { user: UserRecord }) {
  const tx = useTx();
  const client = useQueryClient();
  const emailManaged = useDeviceOnlyAuth();
  const [name, setName] = useState(user.name);
  const [handle, setHandle] = useState(user.handle);
  const [email, setEmail] = useState(user.email);
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A new stored value (this save, or a change elsewhere) is the new starting point.
  useEffect(() => {
    setName(user.name);
    setHandle(user.handle);
    setEmail(user.email);
  }, [user.name, user.handle, user.email]);

  const changes: Record<string, string> = {};
  if (name.trim() !== user.name) changes.name = name.trim();
  const bareHandle = handle.trim().replace(/^@/, '');
  if (bareHandle !== user.handle) changes.handle = bareHandle;
  if (!emailManaged && email.trim() !== user.email) changes.email = email.trim();
  const dirty = Object.keys(changes).length > 0;

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!dirty || busy) return;
    setBusy(true);
    setError(null);
    try {
      await updateProfile(changes);
      await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      setSaved(true);
    } catch (err) {
      // What was typed stays in the fields for another try.
      setError(workspaceErrorMessage(codeOf(err)));
    } finally {
      setBusy(false);
    }
  };
  const edit = (set: (v: string) => void) => (e: { target: { value: string } }) => {
    set(e.target.value);
    setSaved(false);
  };

  return (
    <form className="st-stack" onSubmit={(e) => void save(e)} aria-label={tx('Profile')}>
      <label className="tw-field">
        <span>{tx('Name')}</span>
        <input name="name" autoComplete="name" maxLength={100} value={name} onChange={edit(setName)} />
      </label>
      <label className="tw-field">
        <span>{tx('Handle')}</span>
        <input name="handle" autoComplete="username" autoCapitalize="none" spellCheck={false} maxLength={40} value={handle} onChange={edit(setHandle)} />
      </label>
      <label className="tw-field">
        <span>{tx('Email')}</span>
        <input type="email" name="email" autoComplete="email" maxLength={255} readOnly={emailManaged} value={email} onChange={edit(setEmail)} />
      </label>
      {emailManaged ? <p className="tw-small tw-muted">{tx('Your email is managed by your sign-in provider.')}</p> : null}
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      <div className="tw-row">
        <button type="submit" className="tw-btn tw-btn-primary" disabled={!dirty || busy}>
          {busy ? tx('Saving…') : tx('Save profile')}
        </button>
        {saved && !dirty ? (
          <span className="tw-ok" role="status">
            {tx('Saved.')}
          </span>
        ) : null}
      </div>
    </form>
  );
}

/** Emoji, text and when the status clears, with quick picks; the stored status re-seeds the fields. */
export function StatusEditor({ user }: { user: UserRecord }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const emojiId = useId();
  const textId = useId();
  const choiceId = useId();
  // Redraws once the stored status runs out, so it disappears without a reload.
  useStatusExpiry(user.statusExpiresAt);
  const now = Date.now();
  const active = activeStatus(user, now);
  const seed = { emoji: active?.emoji ?? '', text: active?.text ?? '', choice: (active?.expiresAt ? 'keep' : 'never') as ExpiryChoice };
  const [emoji, setEmoji] = useState(seed.emoji);
  const [text, setText] = useState(seed.text);
  const [choice, setChoice] = useState<ExpiryChoice>(seed.choice);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setEmoji(seed.emoji);
    setText(seed.text);
    setChoice(seed.choice);
    // The seed follows the stored fields only; re-seeding on every render would undo typing.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  }, [user.statusEmoji, user.statusText, user.statusExpiresAt, active === null]);

  const dirty = emoji.trim() !== seed.emoji || text.trim() !== seed.text || choice !== seed.choice;
  const label = statusLabel(user, now, lang, tx);
  const keepText = active?.expiresAt
    ? tx('Keep current ({date})', {
        date: new Intl.DateTimeFormat(profileLocale(lang), { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' }).format(active.expiresAt),
      })
    : null;

  const send = async (body: Record<string, string | null>) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await updateStatus(body);
      await applyUserAnswer(client, answer.user);
    } catch (err) {
      setError(profileErrorText(codeOf(err), tx));
    } finally {
      setBusy(false);
    }
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (!dirty || busy) return;
    const at = Date.now();
    const expiry = expiryOfChoice(choice, at, active?.expiresAt ?? null, firstDayOfWeek(profileLocale(lang)));
    const check = validateStatus(emoji, text, expiry, at);
    if (!check.ok) {
      setError(profileErrorText(check.error, tx));
      return;
    }
    void send({ ...check.change });
  };

  return (
    <form className="st-stack" onSubmit={save}>
      <fieldset className="st-fieldset">
        <legend>{tx('Status')}</legend>
        {label ? <p className="tw-small">{label}</p> : null}
        <div className="tw-row st-wrap" role="group" aria-label={tx('Quick picks')}>
          {STATUS_PRESETS.map((p) => {
            const words = t(lang, p.key);
            return (
              <button
                key={p.id}
                type="button"
                className="tw-btn"
                onClick={() => {
                  setEmoji(p.emoji);
                  setText(words);
                }}
              >
                {p.emoji} {words}
              </button>
            );
          })}
        </div>
        <div className="tw-row st-wrap">
          <label className="tw-field st-emoji" htmlFor={emojiId}>
            <span>{tx('Emoji')}</span>
            <input id={emojiId} name="statusEmoji" placeholder="🙂" value={emoji} onChange={(e) => setEmoji(e.target.value)} />
          </label>
          <label className="tw-field st-grow" htmlFor={textId}>
            <span>{tx("What's your status?")}</span>
            <input id={textId} name="statusText" value={text} onChange={(e) => setText(e.target.value)} />
          </label>
          <span className="tw-small tw-muted" aria-live="polite">
            {codePoints(text.trim())}/{STATUS_TEXT_MAX}
          </span>
        </div>
        <label className="tw-field" htmlFor={choiceId}>
          <span>{tx('Clear after')}</span>
          <select id={choiceId} className="tw-select" value={choice} onChange={(e) => setChoice(e.target.value as ExpiryChoice)}>
            {keepText ? <option value="keep">{keepText}</option> : null}
            {STATUS_EXPIRY_CHOICES.map((c) => (
              <option key={c.id} value={c.id}>
                {tx(c.label)}
              </option>
            ))}
          </select>
        </label>
        {error ? (
          <p className="tw-alert" role="alert">
            {error}
          </p>
        ) : null}
        <div className="tw-row">
          <button type="submit" className="tw-btn tw-btn-primary" disabled={!dirty || busy}>
            {busy ? tx('Saving…') : tx('Save status')}
          </button>
          {active ? (
            <button type="button" className="tw-btn" disabled={busy} onClick={() => void send({ statusEmoji: null, statusText: null, statusExpiresAt: null })}>
              {tx('Clear status')}
            </button>
          ) : null}
        </div>
      </fieldset>
    </form>
  );
}

/** A new password, typed twice, after the current one. */
export function ChangePasswordSection() {
  const tx = useTx();
  const client = useQueryClient();
  // An account from a sign-in provider sets its first password: there is no current one to give.
  const first = useMe().data?.user.hasPassword === false;
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<'set' | 'changed' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const mismatch = next !== '' && confirm !== '' && next !== confirm;
  const ready = (first || current !== '') && [...next].length >= 8 && next === confirm;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      await changePassword(first ? null : current, next);
      if (first) await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      setCurrent('');
      setNext('');
      setConfirm('');
      setDone(first ? 'set' : 'changed');
    } catch (err) {
      setError(workspaceErrorMessage(codeOf(err)));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="st-stack" onSubmit={(e) => void submit(e)}>
      <fieldset className="st-fieldset">
        <legend>{first ? tx('Set a password') : tx('Change password')}</legend>
        {first ? null : (
          <label className="tw-field">
            <span>{tx('Current')}</span>
            <input type="password" name="currentPassword" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
          </label>
        )}
        <label className="tw-field">
          <span>{tx('New')}</span>
          <input type="password" name="newPassword" autoComplete="new-password" placeholder={tx('At least 8 characters')} value={next} onChange={(e) => setNext(e.target.value)} />
        </label>
        <label className="tw-field">
          <span>{tx('Confirm')}</span>
          <input type="password" name="confirmPassword" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        </label>
        {mismatch ? <p className="tw-alert">{tx("Passwords don't match.")}</p> : null}
        {error ? (
          <p className="tw-alert" role="alert">
            {error}
          </p>
        ) : null}
        {done ? (
          <p className="tw-ok" role="status">
            {done === 'set' ? tx('Password set.') : tx('Password changed.')}
          </p>
        ) : null}
        <div className="tw-row">
          <button type="submit" className="tw-btn" disabled={!ready || busy}>
            {busy ? tx('Changing…') : first ? tx('Set a password') : tx('Change password')}
          </button>
        </div>
      </fieldset>
    </form>
  );
}
