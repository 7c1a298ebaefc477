// The rules of the settings page that need no screen: a photo's type by its
// bytes, and what the server's answer to an account deletion means.
import { AVATAR_MAX_BYTES, type AccountDeletionBlock } from '../../../../protocol/src/account';
import { api, ApiError } from '../../shared/api/api-client';

export { AVATAR_MAX_BYTES };

export type ImageType = 'png' | 'jpeg' | 'gif' | 'webp';

const startsWith = (bytes: Uint8Array, prefix: readonly number[], at = 0) => prefix.every((b, i) => bytes[at + i] === b);
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

/** The picture type the first bytes announce, whatever the file is called; null for anything else. */
export function detectImageType(head: Uint8Array): ImageType | null {
  if (startsWith(head, [137, 80, 78, 71, 13, 10, 26, 10])) return 'png';
  if (startsWith(head, [255, 216, 255])) return 'jpeg';
  if (startsWith(head, ascii('GIF87a')) || startsWith(head, ascii('GIF89a'))) return 'gif';
  if (startsWith(head, ascii('RIFF')) && startsWith(head, ascii('WEBP'), 8)) return 'webp';
  return null;
}

/** Reads a file's first 12 bytes. */
async function headOf(file: Blob): Promise<Uint8Array> {
  const slice = file.slice(0, 12);
  const buffer = typeof slice.arrayBuffer === 'function' ? await slice.arrayBuffer() : await new Response(slice).arrayBuffer();
  return new Uint8Array(buffer);
}

/** Whether a chosen file may be sent as a profile photo: not empty, at most 2 MiB, and a picture by its bytes. */
export async function photoAcceptable(file: Blob): Promise<boolean> {
  if (file.size <= 0 || file.size > AVATAR_MAX_BYTES) return false;
  return detectImageType(await headOf(file)) !== null;
}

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
