import { useEffect, useState } from 'react';

export const CLOCK_STEP_MS = 60_000;

/**
 * The time for the board's date rules (the done column's 14-day fold, overdue
 * marks), moved on once a minute. Between ticks it stays the same, so the
 * columns are worked out again only when the tasks or the minute change, not
 * on every render.
 */
export function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), CLOCK_STEP_MS);
    return () => clearInterval(id);
  }, []);
  return now;
}
