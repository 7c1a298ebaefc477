type Sink = (name: string, props: Record<string, unknown>) => void;

let sink: Sink | null = null;

/**
 * Usage events leave the page only through the usage reporter, which sends
 * them when the user agreed to it; without one installed nothing is sent.
 */
export function setUsageSink(next: Sink | null): void {
  sink = next;
}

export function trackFeature(name: string, props: Record<string, unknown> = {}): void {
  try {
    sink?.(name, props);
  } catch {
    // Usage events never break a screen.
  }
}
