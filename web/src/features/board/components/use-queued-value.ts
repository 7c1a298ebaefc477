// A number the user changes in quick steps (the dialog's progress range), each step sent to the server.
// The steps go one after another in the order they were set, so the last one set is the one the server
// keeps; while answers are on their way the control shows what the user set, not the stored value that
// has not caught up yet (which would also make the next step start from the old value).
import { useCallback, useEffect, useRef, useState } from 'react';

/**
 * The value to show and the setter. `send` sends one step; `afterSend` runs after each answer (the caller
 * refetches); once the last step is answered the stored value is shown again as soon as it changes, or at
 * once when a step failed.
 */
export function useQueuedValue(
  stored: number,
  send: (value: number) => Promise<unknown>,
  afterSend: () => void,
): [number, (value: number) => void] {
  const [shown, setShown] = useState<number | null>(null);
  const pending = useRef(0);
  const failed = useRef(false);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const latest = useRef({ stored, send, afterSend });
  latest.current = { stored, send, afterSend };

  useEffect(() => {
    if (pending.current === 0) setShown(null);
  }, [stored]);

  const set = useCallback((value: number) => {
    setShown(value);
    pending.current += 1;
    queue.current = queue.current
      .then(() => latest.current.send(value))
      .then(
        () => undefined,
        () => {
          failed.current = true;
        },
      )
      .then(() => {
        pending.current -= 1;
        latest.current.afterSend();
        if (pending.current > 0) return;
        const anyFailed = failed.current;
        failed.current = false;
        setShown((s) => (anyFailed || s === latest.current.stored ? null : s));
      });
  }, []);

  return [shown ?? stored, set];
}
