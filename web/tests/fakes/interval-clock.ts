/**
 * A clock the test moves, with interval timers on the same clock: `every` is
 * given to a store's timer starter, and `advance` runs every timer due on the way.
 */
export function intervalClock(start = 1_000_000) {
  const clock = { now: start };
  const timers: { fn: () => void; ms: number; next: number }[] = [];
  const every = (fn: () => void, ms: number) => timers.push({ fn, ms, next: clock.now + ms });
  const advance = (ms: number) => {
    const end = clock.now + ms;
    for (;;) {
      const due = timers.filter((t) => t.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      clock.now = due.next;
      due.next += due.ms;
      due.fn();
    }
    clock.now = end;
  };
  return { clock, every, advance, now: () => clock.now };
}
