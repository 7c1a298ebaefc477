// A dialog field the user edits and sends on blur. What the user typed is kept until the server took it:
// a failed send keeps the text, says why and offers a retry.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../../shared/api/error-message';

export interface EditedField {
  value: string;
  setValue(text: string): void;
  /** Sends the text when `shouldSend` holds for it. */
  commit(): void;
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
  const seededFor = useRef(taskId);

  useEffect(() => {
    if (seededFor.current !== taskId) {
      seededFor.current = taskId;
      if (!dirty.current) setText(stored);
      return;
    }
    if (!dirty.current) setText(stored);
  }, [taskId, stored]);

  const setValue = useCallback((text: string) => {
    dirty.current = true;
    setText(text);
  }, []);

  const commit = () => {
    if (saving) return;
    if (!shouldSend(value, stored)) {
      if (value === stored) dirty.current = false;
      return;
    }
    const text = value;
    setSaving(true);
    setError(null);
    send(text).then(
      () => {
        setSaving(false);
        dirty.current = false;
      },
      (err: unknown) => {
        setSaving(false);
        setError(errorMessage(err));
      },
    );
  };

  return { value, setValue, commit, error, saving };
}
