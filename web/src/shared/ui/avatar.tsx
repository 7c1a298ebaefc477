import { useState } from 'react';
import { mediaUrl } from '../api/media-url';
import { useTx } from '../i18n/hooks';

export type AvatarSize = 'sm' | 'md' | 'lg' | 'xl';

export interface AvatarProps {
  name?: string | null;
  agent?: boolean;
  size?: AvatarSize;
  status?: string | null;
  photoUrl?: string | null;
}

export function avatarInitial(name: string | null | undefined): string {
  const first = [...(name ?? '').trim()][0];
  return first ? first.toUpperCase() : '?';
}

function presenceClass(agent: boolean, status: string): string {
  if (agent) return status === 'working' ? 'pres agent working' : 'pres agent';
  if (status === 'online') return 'pres on';
  if (status === 'busy') return 'pres busy';
  return 'pres off';
}

export function Avatar({ name, agent = false, size = 'md', status, photoUrl }: AvatarProps) {
  const tx = useTx();
  const [failed, setFailed] = useState<string | null>(null);
  const classes = ['av'];
  if (agent) classes.push('agent');
  if (size !== 'md') classes.push(size);
  const src = photoUrl ? mediaUrl(photoUrl) : '';
  const showPhoto = src !== '' && failed !== src;
  return (
    <span className={classes.join(' ')}>
      {showPhoto ? (
        <img
          src={src}
          alt={tx('{name} profile photo', { name: name || tx('Member') })}
          loading="lazy"
          decoding="async"
          onError={() => setFailed(src)}
        />
      ) : (
        avatarInitial(name)
      )}
      {status ? <span className={presenceClass(agent, status)} aria-hidden="true" /> : null}
    </span>
  );
}
