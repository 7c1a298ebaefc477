// Internal ids that agents write, turned into small chips.
import { escapeHtml } from './escape-html';

export type TaskTitleLookup = (taskId: string) => string | null | undefined;

const TITLE_MAX = 60;

/**
 * The id kinds, in the order they are tried at each position. One combined
 * pattern, so the markup a chip adds is never scanned again.
 */
const ID_PATTERN =
  /\b(?:(task_[a-z0-9]{12,28})|(ap_[a-z0-9]{12,28})|(goal_[a-z0-9]{12,28})|(art_[a-z0-9]{12,28})|(m_[a-z0-9]{16,28})|([0-9a-f]{32,64}))\b/g;
const WHOLE_ID = new RegExp(`^${ID_PATTERN.source}$`);
const ANY_ID = new RegExp(ID_PATTERN.source);

/** Whether a text holds an id that would become a chip. */
export function holdsIds(text: string): boolean {
  return ANY_ID.test(text);
}

function cutTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length > TITLE_MAX ? chars.slice(0, TITLE_MAX - 3).join('') + '…' : title;
}

function chip(groups: (string | undefined)[], taskTitle: TaskTitleLookup | undefined): string {
  const [task, approval, goal, file, message, hash] = groups;
  if (task) {
    const title = taskTitle?.(task);
    const text = title ? escapeHtml(cutTitle(title)) : 'task card';
    return `<a class="idchip task" href="/board?task=${task}" title="Open card">◇ ${text}</a>`;
  }
  if (approval) return '<a class="idchip approval" href="/approvals" title="Open approvals">✓ approval</a>';
  if (goal) return '<a class="idchip goal" href="/goals" title="Open goals">◎ goal</a>';
  if (file) return '<span class="idchip">▤ file</span>';
  if (message) return '<span class="idchip"><span class="idchip-mark">▸</span> message</span>';
  return `<code class="hash" title="${hash}">${hash!.slice(0, 8)}…</code>`;
}

function chipText(text: string, taskTitle: TaskTitleLookup | undefined): string {
  return text.replace(ID_PATTERN, (_m, ...rest: unknown[]) => chip(rest.slice(0, 6) as (string | undefined)[], taskTitle));
}

/** Splits HTML into tags (odd indexes) and text (even indexes). */
export function splitTags(html: string): string[] {
  return html.split(/(<[^>]*>)/);
}

/**
 * Replaces ids in the text of rendered HTML by chips. Text inside links stays
 * as it is; an id that is the whole content of a code element replaces that
 * element.
 */
export function addIdChips(html: string, taskTitle?: TaskTitleLookup): string {
  const parts = splitTags(html);
  let linkDepth = 0;
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i]!;
    if (i % 2 === 1) {
      if (/^<a[\s>]/i.test(part)) linkDepth++;
      else if (/^<\/a\s*>/i.test(part)) linkDepth = Math.max(0, linkDepth - 1);
      continue;
    }
    if (linkDepth > 0 || part === '') continue;
    if (parts[i - 1] === '<code>' && parts[i + 1] === '</code>' && WHOLE_ID.test(part)) {
      parts[i - 1] = '';
      parts[i + 1] = '';
    }
    parts[i] = chipText(part, taskTitle);
  }
  return parts.join('');
}
