export interface LiveRegionProps {
  /** What is announced; the same text given again announces nothing. */
  text: string;
  /** Interrupts what the reader is saying (an error); otherwise it waits its turn. */
  assertive?: boolean;
  className?: string;
}

/**
 * A region that stays mounted and holds only the latest text to announce, so a reader hears each new
 * text once: a region added together with its text is often missed, and one around a whole screen
 * repeats whatever that screen draws again.
 */
export function LiveRegion({ text, assertive = false, className = 'tw-sr-only' }: LiveRegionProps) {
  return (
    <div className={className} role={assertive ? 'alert' : 'status'} aria-live={assertive ? 'assertive' : 'polite'} aria-atomic="true">
      {text}
    </div>
  );
}
