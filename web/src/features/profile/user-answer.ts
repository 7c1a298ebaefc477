import type { QueryClient } from '@tanstack/react-query';
import type { MeAnswer, MemberDirectory, UserRecord } from '../../../../protocol/src/api';
import { membersKey } from '../../shared/member-directory/members-query';
import { meQueryOptions } from '../../shared/session/session-queries';

/** Puts the server's user into the caches every screen reads, then has the directory read again. */
export async function applyUserAnswer(client: QueryClient, user: UserRecord): Promise<void> {
  const fields = {
    avatarUrl: user.avatarUrl ?? null,
    statusEmoji: user.statusEmoji ?? null,
    statusText: user.statusText ?? null,
    statusExpiresAt: user.statusExpiresAt ?? null,
  };
  client.setQueryData<MeAnswer | null>(meQueryOptions().queryKey, (old) => (old ? { ...old, user: { ...old.user, ...fields } } : old));
  client.setQueryData<MemberDirectory>(membersKey, (old) =>
    old ? { ...old, humans: old.humans.map((h) => (h.id === user.id ? { ...h, ...fields } : h)) } : old,
  );
  await client.invalidateQueries({ queryKey: membersKey });
}
