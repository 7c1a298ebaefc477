import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import type { UserAnswer } from '../../../../protocol/src/account';
import type { UserRecord } from '../../../../protocol/src/api';
import { useTx } from '../../shared/i18n/hooks';
import { Avatar } from '../../shared/ui/avatar';
import { removeAvatar, uploadAvatar } from './api/avatar-api';
import { codeOf, profileErrorText } from './profile-errors';
import { photoAcceptable } from './photo-rules';
import { applyUserAnswer } from './user-answer';
import './avatar-editor.css';

/** The profile photo: choose, replace or remove it; the type is judged by the file's bytes, never its name. */
export function AvatarEditor({ user, variant = 'settings' }: { user: UserRecord; variant?: 'settings' | 'avatar' }) {
  const tx = useTx();
  const client = useQueryClient();
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const hasPhoto = !!user.avatarUrl;

  const run = async (action: () => Promise<UserAnswer>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await applyUserAnswer(client, (await action()).user);
    } catch (err) {
      setError(profileErrorText(codeOf(err), tx));
    } finally {
      setBusy(false);
    }
  };

  const chosen = async (file: File | undefined) => {
    if (input.current) input.current.value = '';
    if (!file) return;
    if (!(await photoAcceptable(file))) {
      setError(profileErrorText('invalid_avatar', tx));
      return;
    }
    await run(() => uploadAvatar(file));
  };

  const chooser = (
    <input
      ref={input}
      type="file"
      hidden
      accept="image/png,image/jpeg,image/webp,image/gif"
      aria-label={tx('Profile photo file')}
      onChange={(e) => void chosen(e.target.files?.[0])}
    />
  );
  const alert = error ? (
    <p className="tw-alert" role="alert">
      {error}
    </p>
  ) : null;
  const label = hasPhoto ? tx('Change photo') : tx('Add photo');

  if (variant === 'avatar') {
    return (
      <div className="st-avatar-editor">
        <button type="button" className="st-avatar-button" aria-label={label} title={label} disabled={busy} onClick={() => input.current?.click()}>
          <Avatar name={user.name} size="xl" photoUrl={user.avatarUrl} />
          <span className="st-avatar-edit" aria-hidden="true">
            ✎
          </span>
        </button>
        {chooser}
        {alert}
      </div>
    );
  }
  return (
    <div className="st-avatar-editor">
      <Avatar name={user.name} size="xl" photoUrl={user.avatarUrl} />
      <div className="st-stack">
        <div className="tw-row">
          <button type="button" className="tw-btn" disabled={busy} onClick={() => input.current?.click()}>
            {label}
          </button>
          {hasPhoto ? (
            <button type="button" className="tw-btn" disabled={busy} onClick={() => void run(() => removeAvatar())}>
              {tx('Remove photo')}
            </button>
          ) : null}
        </div>
        <p className="tw-small tw-muted">{tx('PNG, JPEG, WebP or GIF, up to 2 MB.')}</p>
        {chooser}
        {alert}
      </div>
    </div>
  );
}

/** Name, handle and e-mail; only what changed is sent. */
