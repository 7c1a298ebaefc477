// Texts the dialog and cards derive from task records.
import type { TaskVerification } from '../../../../../protocol/src/tasks';

function text(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

/** One activity entry as a short sentence. */
export function activityText(kind: string, payload: Record<string, unknown> | null | undefined): string {
  const p = payload ?? {};
  const to = text(p.to) || '?';
  switch (kind) {
    case 'created':
      return 'created';
    case 'status_changed':
      return 'status → ' + to;
    case 'renamed':
      return 'renamed';
    case 'progress_changed':
      return 'progress → ' + to + '%';
    case 'assigned':
      return 'assigned someone';
    case 'unassigned':
      return 'unassigned someone';
    case 'labels_changed':
      return 'updated labels';
    case 'link_added':
      return 'added a link';
    case 'link_removed':
      return 'removed a link';
    case 'comment':
      return 'commented';
    case 'planned': {
      const assignee = text(p.assignee);
      const why = text(p.rationale) || text(p.routing);
      return 'planned by goal ' + (assignee ? '→ @' + assignee : '(unassigned)') + (why ? ' — ' + why : '');
    }
    default:
      return kind;
  }
}

/** A deliverable's size: bytes, rounded kilobytes, then megabytes with one decimal below 10. */
export function deliverableSize(bytes: number): string {
  if (!(bytes > 0)) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  const mb = bytes / (1024 * 1024);
  return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(mb)} MB`;
}

export interface VerificationText {
  passed: boolean;
  label: string;
  tooltip: string;
}

/** The verification badge's label and tooltip; the rationale only for viewers who are not spectators. */
export function verificationText(v: TaskVerification | null | undefined, spectator: boolean): VerificationText | null {
  if (!v) return null;
  const passed = v.verdict === 'pass';
  const label = passed ? (typeof v.score === 'number' ? 'Verified · ' + v.score.toFixed(2) : 'Verified') : 'Verification failed';
  const rationale = typeof v.rationale === 'string' && v.rationale !== '' ? v.rationale : null;
  const tooltip =
    rationale && !spectator ? label + ' — ' + rationale : passed ? 'Passed the verification gate' : 'Blocked by the verification gate';
  return { passed, label, tooltip };
}

/** The confirmation text for deleting a task. */
export function deleteTaskQuestion(title: string): string {
  return `Delete "${title}"? All subtasks, comments, and links will be removed.`;
}

/** Labels with one more (trimmed; nothing changes for an empty or repeated label). */
export function withLabel(labels: readonly string[], raw: string): string[] | null {
  const label = raw.trim();
  if (label === '' || labels.includes(label)) return null;
  return [...labels, label];
}
