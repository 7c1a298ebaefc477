// Texts the dialog and cards derive from task records.
import type { TaskVerification } from '../../../../../protocol/src/tasks';
import { phrase } from '../../../shared/i18n/phrase';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { numberFormat } from '../../../shared/format/intl-format';

/** A number with a fixed count of decimals, in the language's digits and decimal mark. */
function fixed(lang: LanguageCode, n: number, decimals: number): string {
  return numberFormat(lang, { minimumFractionDigits: decimals, maximumFractionDigits: decimals, useGrouping: false }).format(n);
}

function text(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

/** A text to translate (`tx`) with the values of its placeholders. */
export interface PhraseWithValues {
  phrase: string;
  values: Record<string, string>;
}

const ACTIVITY_PHRASES: Readonly<Record<string, string>> = {
  created: phrase('@{actor} created the task'),
  status_changed: phrase('@{actor} changed the status to {to}'),
  renamed: phrase('@{actor} renamed the task'),
  progress_changed: phrase('@{actor} set the progress to {to}%'),
  assigned: phrase('@{actor} assigned someone'),
  unassigned: phrase('@{actor} unassigned someone'),
  labels_changed: phrase('@{actor} updated the labels'),
  link_added: phrase('@{actor} added a link'),
  link_removed: phrase('@{actor} removed a link'),
  comment: phrase('@{actor} commented'),
};

/** One activity entry by its actor's handle as one whole sentence (each kind its own, so every language words it freely). */
export function activityText(kind: string, payload: Record<string, unknown> | null | undefined, actor: string): PhraseWithValues {
  const p = payload ?? {};
  const to = text(p.to) || '?';
  if (kind === 'planned') {
    const assignee = text(p.assignee);
    const why = text(p.rationale) || text(p.routing);
    const values = { assignee, why, actor };
    if (assignee) return { phrase: why ? phrase('@{actor} planned the task from a goal for @{assignee} ({why})') : phrase('@{actor} planned the task from a goal for @{assignee}'), values };
    return { phrase: why ? phrase('@{actor} planned the task from a goal, unassigned ({why})') : phrase('@{actor} planned the task from a goal, unassigned'), values };
  }
  const known = Object.prototype.hasOwnProperty.call(ACTIVITY_PHRASES, kind) ? ACTIVITY_PHRASES[kind]! : null;
  // An activity kind this page does not know yet shows its code.
  return known ? { phrase: known, values: { to, actor } } : { phrase: phrase('@{actor}: {kind}'), values: { kind, actor } };
}

/** A deliverable's size: bytes, rounded kilobytes, then megabytes with one decimal below 10. */
export function deliverableSize(bytes: number, lang: LanguageCode = 'en'): string {
  if (!(bytes > 0)) return '';
  if (bytes < 1024) return `${fixed(lang, bytes, 0)} B`;
  if (bytes < 1024 * 1024) return `${fixed(lang, Math.round(bytes / 1024), 0)} KB`;
  const mb = bytes / (1024 * 1024);
  return mb < 10 ? `${fixed(lang, mb, 1)} MB` : `${fixed(lang, Math.round(mb), 0)} MB`;
}

export interface VerificationText {
  passed: boolean;
  /** The badge's phrase and tooltip phrase (`tx`), both filled from `values`. */
  label: string;
  tooltip: string;
  values: Record<string, string>;
}

/** The verification badge's label and tooltip; the rationale only for viewers who are not spectators. */
export function verificationText(v: TaskVerification | null | undefined, spectator: boolean, lang: LanguageCode = 'en'): VerificationText | null {
  if (!v) return null;
  const passed = v.verdict === 'pass';
  const scored = typeof v.score === 'number';
  const label = passed ? (scored ? phrase('Verified · {score}') : phrase('Verified')) : phrase('Verification failed');
  const rationale = typeof v.rationale === 'string' && v.rationale !== '' ? v.rationale : null;
  let tooltip: string;
  if (rationale && !spectator) {
    tooltip = passed ? (scored ? phrase('Verified · {score} — {rationale}') : phrase('Verified — {rationale}')) : phrase('Verification failed — {rationale}');
  } else {
    tooltip = passed ? phrase('Passed the verification gate') : phrase('Blocked by the verification gate');
  }
  return { passed, label, tooltip, values: { score: scored ? fixed(lang, v.score!, 2) : '', rationale: rationale ?? '' } };
}

/** The confirmation text for deleting a task. */
export function deleteTaskQuestion(title: string): PhraseWithValues {
  return { phrase: phrase('Delete "{title}"? All subtasks, comments, and links will be removed.'), values: { title } };
}

/** Labels with one more (trimmed; nothing changes for an empty or repeated label). */
export function withLabel(labels: readonly string[], raw: string): string[] | null {
  const label = raw.trim();
  if (label === '' || labels.includes(label)) return null;
  return [...labels, label];
}
