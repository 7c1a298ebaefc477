import type { UpdateErrorPayload } from './start-shell-bridge';

/** The message of a failed update the shell announced: its stage, its kind cut short, and an HTTP status when the detail is one. */
export function updateEventError(payload: UpdateErrorPayload): string {
  const stage = payload.stage === 'install' ? 'install' : 'check';
  const status = /^[1-5]\d\d$/.test(payload.detail) ? ` (${payload.detail})` : '';
  return `update ${stage} failed: ${payload.kind.slice(0, 40)}${status}`;
}
