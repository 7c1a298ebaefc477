// The box's text, kept as the draft of the conversation or thread it serves.
import { useEffect, useRef, useState } from 'react';
import { onSignOut } from '../auth';
import { DRAFT_MAX, readDraft, writeDraft } from './drafts';

/**
 * Bodies too long for local storage (over `DRAFT_MAX`), kept in memory for the page's life: moving to another
 * conversation and back does not lose a huge paste, though a reload does (storage then keeps its last draft).
 */
const unstored = new Map<string, string>();
onSignOut(() => unstored.clear());

function keep(scope: string, body: string): void {
  if (body.length > DRAFT_MAX) unstored.set(scope, body);
  else unstored.delete(scope);
  writeDraft(scope, body);
}

function load(scope: string): string {
  return unstored.get(scope) ?? readDraft(scope) ?? '';
}

/**
 * The body of the box, starting from the scope's stored draft and written back after every change. When the
 * same box starts serving another scope, the previous scope keeps its last body, the new scope's draft is
 * loaded, and `onScopeChange` clears what belonged to the old one.
 */
export function useDraft(scope: string, onScopeChange: () => void) {
  const [body, setBody] = useState(() => load(scope));
  const tracker = useRef({ scope, body });
  const scopeChanged = useRef(onScopeChange);
  scopeChanged.current = onScopeChange;

  useEffect(() => {
    const t = tracker.current;
    if (t.scope === scope) {
      keep(scope, body);
      t.body = body;
      return;
    }
    // The same box now serves another conversation or thread.
    keep(t.scope, t.body);
    const next = load(scope);
    tracker.current = { scope, body: next };
    setBody(next);
    scopeChanged.current();
  }, [body, scope]);

  return { body, setBody };
}
