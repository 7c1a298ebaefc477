export type TransportKind = 'ws' | 'sse';
export type TransportMode = TransportKind | 'auto';

/**
 * Chooses between WebSocket and server-sent events. Only "auto" ever
 * switches: after `failuresBeforeSwitch` connections that closed before their
 * hello, and back to WebSocket as a probe after `probeAfterMs` on SSE.
 */
export class TransportPolicy {
  current: TransportKind;
  failures = 0;
  since = 0;
  probing = false;
  readonly limit: number;
  readonly probeAfter: number;

  constructor(
    readonly mode: TransportMode,
    failuresBeforeSwitch = 3,
    probeAfterMs = 600000,
  ) {
    this.limit = failuresBeforeSwitch;
    this.probeAfter = probeAfterMs;
    this.current = mode === 'sse' ? 'sse' : 'ws';
  }

  next(now: number): TransportKind {
    if (this.mode === 'auto' && this.current === 'sse' && !this.probing && now - this.since >= this.probeAfter) {
      this.probing = true;
    }
    return this.probing ? 'ws' : this.current;
  }

  success(): void {
    this.failures = 0;
    if (this.probing) {
      this.probing = false;
      this.current = 'ws';
    }
  }

  failure(now: number): void {
    if (this.mode !== 'auto') return;
    if (this.probing) {
      this.probing = false;
      this.since = now;
      this.failures = 0;
      return;
    }
    this.failures += 1;
    if (this.failures >= this.limit) {
      this.current = this.current === 'ws' ? 'sse' : 'ws';
      this.failures = 0;
      this.since = now;
    }
  }

  reset(): void {
    this.current = this.mode === 'sse' ? 'sse' : 'ws';
    this.failures = 0;
    this.since = 0;
    this.probing = false;
  }
}
