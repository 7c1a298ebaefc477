import type { useTx } from '../../shared/i18n/hooks';
import { STATUS_TEXT_MAX } from '../../shared/status/status-model';

type Tx = ReturnType<typeof useTx>;

/** The server's error code of a failed save ('' for anything that is not an error). */
export const codeOf = (err: unknown) => (err instanceof Error ? err.message : '');

/** The sentence for a profile, status or photo failure. */
export function profileErrorText(code: string, tx: Tx): string {
  if (code === 'invalid_status')
    return tx("That status can't be saved — use up to {max} characters of text (no line breaks) and one emoji with no spaces.", { max: String(STATUS_TEXT_MAX) });
  if (code === 'invalid_status_expiry') return tx('Pick a time in the future, no more than a year ahead.');
  if (code === 'invalid_avatar' || code === 'file_too_large') return tx('Use a PNG, JPEG, WebP or GIF up to 2 MB.');
  if (code === 'no_file') return tx('Choose a photo first.');
  return tx("Couldn't save that. Please try again.");
}
