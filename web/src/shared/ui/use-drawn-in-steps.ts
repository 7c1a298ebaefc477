// Long lists drawn a step at a time: the first step is what a screen shows, each further step waits for
// the frame of the one before to be painted. Drawing thousands of rows in one go held the page for a
// long task while only a screenful showed; every row still gets into the document soon after, so that
// scrolling, the keyboard, a screen reader and the page's find reach all of them.
import { useEffect, useState } from 'react';

/** Runs `step` once the frame that shows what is mounted now has been painted; answers a cancel. */
function afterPaint(step: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function') {
    const timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The timeout queued inside the frame callback runs after that frame is painted.
  const frame = requestAnimationFrame(() => (timer = setTimeout(step, 0)));
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

/**
 * How many of `total` items to draw: `first` at once, then `step` more after each painted frame. Once all
 * are drawn and `settled` (no more items on their way), the answer is Infinity for good, so that items
 * added later (a moved card, a live one) draw at once.
 */
export function useDrawnInSteps(total: number, first: number, step: number, settled: boolean): number {
  // A list that is all there and fits the first step is drawn whole from the start: settling it in an effect
  // would render the screen around it a second time before its first paint.
  const [drawn, setDrawn] = useState(() => (settled && total <= first ? Infinity : first));
  useEffect(() => {
    if (drawn === Infinity) return;
    if (drawn >= total) {
      if (settled) setDrawn(Infinity);
      return;
    }
    return afterPaint(() => setDrawn((n) => n + step));
  }, [drawn, total, settled, step]);
  return drawn;
}
