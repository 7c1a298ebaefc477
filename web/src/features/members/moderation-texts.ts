// The fixed texts of blocking, reporting and the admins' report queue.
import type { ReportReason } from '../../../../protocol/src/api';
import { phrase, phraseTable } from '../../shared/i18n/phrase';

export const REPORT_NOTE_MAX = 500;

export const REPORT_REASONS: readonly { value: ReportReason; label: string }[] = [
  { value: 'spam', label: phrase('Spam or a scam') },
  { value: 'harassment', label: phrase('Harassment or bullying') },
  { value: 'inappropriate', label: phrase('Inappropriate content') },
  { value: 'other', label: phrase('Something else') },
];

const MODERATION_ERRORS: Record<string, string> = phraseTable({
  cannot_report_self: "You can't report yourself.",
  cannot_block_self: "You can't block yourself.",
  not_found: 'That is no longer there.',
  invalid_report: 'Pick a reason, and keep the note under 500 characters.',
  invalid_action: "That action doesn't apply to this report.",
  already_resolved: 'Someone already handled this report.',
  admin_only: 'Only team admins can do that.',
  http_429: 'Too many attempts. Try again in a little while.',
});

/** The English sentence for a moderation error code; the caller translates it. */
export function moderationErrorText(code: string | null | undefined): string {
  return code && Object.prototype.hasOwnProperty.call(MODERATION_ERRORS, code) ? MODERATION_ERRORS[code]! : phrase('Something went wrong. Try again.');
}

export function resolutionLabel(resolution: string | null | undefined): string {
  switch (resolution) {
    case 'dismiss':
      return phrase('Dismissed');
    case 'handled':
      return phrase('Handled');
    case 'remove_message':
      return phrase('Message removed');
    default:
      return phrase('state\u0004Open');
  }
}

/** A note's length as people count it: code points after trimming. */
export function reportNoteLength(note: string): number {
  return Array.from(note.trim()).length;
}

/** The members page on its agents tab, keeping a filter. */
export function membersAgentsLink(filter: string): string {
  const params = new URLSearchParams({ tab: 'agents' });
  if (filter) params.set('q', filter);
  return '/members?' + params.toString();
}

/** The agent page's way back: where it came from when that was the members page, else the agents tab. */
export function membersBackLink(state: unknown): string {
  const from = state !== null && typeof state === 'object' ? (state as { from?: unknown }).from : undefined;
  if (typeof from === 'string' && (from === '/members' || from.startsWith('/members?'))) return from;
  return membersAgentsLink('');
}
