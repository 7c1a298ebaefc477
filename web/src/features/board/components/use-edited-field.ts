// A dialog field the user edits and sends on blur. What the user typed is kept until the server took it:
// a failed send keeps the text, says why and offers a retry.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../../shared/api/error-message';

export interface EditedField {
  value: string;
  setValue(text: string): void;
  /** Sends the text when `shouldSend` holds for it (after a send still on its way, whose text may be older). */
  commit(): void;
  /**
   * Sends what is left unsent before the dialog closes: true when the dialog may close (the server has
   * the text), false when the text is not saved and the field shows why, with its retry. A text whose
   * send already failed is not sent again here; a second close of the same unsaved text is let through.
   */
  settle(): Promise<boolean>;
  error: string | null;
  saving: boolean;
}

export function useEditedField(
  taskId: string,
  stored: string,
  send: (text: string) => Promise<unknown>,
  shouldSend: (text: string, stored: string) => boolean,
): EditedField {
  const [value, setText] = useState(stored);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // Edited and not yet taken by the server: a reseed must not overwrite it.
  const dirty = useRef(false);
  // The field's text, and the server's text as far as the page knows: the stored one, or the last one it took.
  const text = useRef(stored);
  const known = useRef(stored);
  const inFlight = useRef<Promise<boolean> | null>(null);
  const sendingText = useRef<string | null>(null);
  const failedText = useRef<string | null>(null);
  const refusedFor = useRef<string | null>(null);
  const calls = useRef({ send, shouldSend });
  calls.current = { send, shouldSend };

  useEffect(() => {
    known.current = stored;
    if (!dirty.current) {
      text.current = stored;
      setText(stored);
    }
  }, [taskId, stored]);

  const setValue = useCallback((next: string) => {
    dirty.current = true;
    text.current = next;
    setText(next);
  }, []);

  const sendNow = useCallback(async (): Promise<boolean> => {
    let waitedFor: string | null = null;
    while (inFlight.current) {
      waitedFor = sendingText.current;
      await inFlight.current;
    }
    const sending = text.current;
    // Queued behind a send of this same text (a blur that follows a close): that send's answer stands.
    if (waitedFor === sending && failedText.current === sending) return false;
    if (!calls.current.shouldSend(sending, known.current)) {
      if (sending === known.current) dirty.current = false;
      return true;
    }
    setSaving(true);
    setError(null);
    const run = calls.current.send(sending).then(
      () => {
        inFlight.current = null;
        known.current = sending;
        failedText.current = null;
        if (text.current === sending) dirty.current = false;
        return true;
      },
      (err: unknown) => {
        inFlight.current = null;
        failedText.current = sending;
        refusedFor.current = null;
        setError(errorMessage(err));
        return false;
      },
    );
    inFlight.current = run;
    sendingText.current = sending;
    const ok = await run;
    if (!inFlight.current) setSaving(false);
    return ok;
  }, []);

  const commit = useCallback(() => void sendNow(), [sendNow]);

  const settle = useCallback(async (): Promise<boolean> => {
    if (inFlight.current) await inFlight.current;
    let ok = failedText.current === null || failedText.current !== text.current ? await sendNow() : false;
    if (!ok) {
      // The first close that meets a failure stays open to show it; asked again, the user leaves the text.
      ok = refusedFor.current === text.current;
      refusedFor.current = text.current;
    }
    return ok;
  }, [sendNow]);

  // A dialog that goes away some other way (the browser's Back, a link elsewhere) still sends what was typed.
  useEffect(
    () => () => {
      if (!dirty.current || inFlight.current || failedText.current === text.current) return;
      if (calls.current.shouldSend(text.current, known.current)) void calls.current.send(text.current).catch(() => undefined);
    },
    [],
  );

  return { value, setValue, commit, settle, error, saving };
}
