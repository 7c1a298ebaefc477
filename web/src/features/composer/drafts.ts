// Unsent text per conversation and per thread, kept in local storage.
import { onSignOut } from '../auth';
import { pageStorage } from '../../shared/ui/page-storage';

export const DRAFT_PREFIX = 'tw:draft:';
export const DRAFT_MAX = 100_000;

export function draftKey(scope: string): string {
  return DRAFT_PREFIX + scope;
}

export function readDraft(scope: string, storage: Storage | null = pageStorage()): string | null {
  try {
    const text = storage?.getItem(draftKey(scope));
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    const body = value && typeof value === 'object' ? (value as { body?: unknown }).body : undefined;
    return typeof body === 'string' && body !== '' ? body : null;
  } catch {
    return null;
  }
}

export function removeDraft(scope: string, storage: Storage | null = pageStorage()): void {
  try {
    storage?.removeItem(draftKey(scope));
  } catch {
    // Nothing stored then.
  }
}

/** Stores the body; an empty one removes the draft, one over the limit is not written (the last stored stays). */
export function writeDraft(scope: string, body: string, storage: Storage | null = pageStorage()): void {
  if (body === '') {
    removeDraft(scope, storage);
    return;
  }
  if (body.length > DRAFT_MAX) return;
  try {
    storage?.setItem(draftKey(scope), JSON.stringify({ body }));
  } catch {
    // Drafts are then simply not stored.
  }
}

export function clearAllDrafts(storage: Storage | null = pageStorage()): void {
  try {
    if (!storage) return;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null && key.startsWith(DRAFT_PREFIX)) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // Storage refused.
  }
}

onSignOut(() => clearAllDrafts());
