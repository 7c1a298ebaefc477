// The account deletion call, and what the server's answer to it means.
import type { AccountDeletionBlock } from '../../../../../protocol/src/account';
import { api, ApiError } from '../../../shared/api/api-client';

export const DELETION_BLOCKS: readonly AccountDeletionBlock[] = ['admin_required', 'billing_active', 'agents_present', 'bots_present'];

export type DeletionOutcome =
  | { kind: 'ok' }
  | { kind: 'invalid_password' }
  | { kind: 'invalid_confirmation' }
  | { kind: 'blocked'; code: AccountDeletionBlock; workspaces: { id: string; name: string }[] }
  | { kind: 'failed' };

/** The server's answer to a deletion, sorted into what the page can say about it. */
export function classifyDeletion(error: unknown): DeletionOutcome {
  if (!(error instanceof ApiError)) return { kind: 'failed' };
  if (error.status === 403 && error.message === 'invalid_password') return { kind: 'invalid_password' };
  if (error.status === 403 && error.message === 'invalid_confirmation') return { kind: 'invalid_confirmation' };
  if (error.status === 409 && (DELETION_BLOCKS as readonly string[]).includes(error.message)) {
    const list = Array.isArray(error.body.workspaces) ? (error.body.workspaces as unknown[]) : [];
    const workspaces = list.filter(
      (w): w is { id: string; name: string } =>
        typeof w === 'object' && w !== null && typeof (w as { id?: unknown }).id === 'string' && typeof (w as { name?: unknown }).name === 'string',
    );
    return { kind: 'blocked', code: error.message as AccountDeletionBlock, workspaces: workspaces.map(({ id, name }) => ({ id, name })) };
  }
  return { kind: 'failed' };
}

/**
 * Asks the server to delete the account, proven by the password, or for an
 * account without one (provider sign-in) by its e-mail address typed again.
 */
export async function deleteAccount(
  proof: string | { confirmEmail: string },
  post: (path: string, body: unknown) => Promise<unknown> = (p, b) => api.post(p, b),
): Promise<DeletionOutcome> {
  try {
    await post('/account/delete', typeof proof === 'string' ? { password: proof } : proof);
    return { kind: 'ok' };
  } catch (err) {
    return classifyDeletion(err);
  }
}
