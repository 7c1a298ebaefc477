// The box's text, kept as the draft of the conversation or thread it serves.
import { useEffect, useRef, useState } from 'react';
import { readDraft, writeDraft } from './drafts';

/**
 * The body of the box, starting from the scope's stored draft and written back after every change. When the
 * same box starts serving another scope, the previous scope keeps its last body, the new scope's draft is
 * loaded, and `onScopeChange` clears what belonged to the old one.
 */
export function useDraft(scope: string, onScopeChange: () => void) {
  const [body, setBody] = useState(() => readDraft(scope) ?? '');
  const tracker = useRef({ scope, body });
  const scopeChanged = useRef(onScopeChange);
  scopeChanged.current = onScopeChange;

  useEffect(() => {
    const t = tracker.current;
    if (t.scope === scope) {
      writeDraft(scope, body);
      t.body = body;
      return;
    }
    // The same box now serves another conversation or thread.
    writeDraft(t.scope, t.body);
    const next = readDraft(scope) ?? '';
    tracker.current = { scope, body: next };
    setBody(next);
    scopeChanged.current();
  }, [body, scope]);

  return { body, setBody };
}
