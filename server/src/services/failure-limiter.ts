/**
 * Failed password checks per key (an address, an account) within a window; past the limit the key must wait
 * until the window of its first failure has passed. Memory is bounded: once `capacity` keys are kept, a new
 * one first pushes out a key whose window has passed, else the oldest key that is not locked, and only when
 * every key kept is locked the oldest lock. A flood of failures for made-up keys therefore never unlocks the
 * keys under attack, whose records are the last to go.
 */
export class FailureLimiter {
  private readonly records = new Map<string, { count: number; since: number }>();

  constructor(
    private readonly limit: number,
    private readonly windowMs: number,
    private readonly capacity: number,
  ) {}

  /** Whether the key has used up its failures for now. */
  locked(key: string, now: number): boolean {
    const r = this.current(key, now);
    return !!r && r.count >= this.limit;
  }

  failed(key: string, now: number): void {
    const r = this.current(key, now);
    if (r) {
      r.count += 1;
      return;
    }
    if (this.records.size >= this.capacity) this.makeRoom(now);
    this.records.set(key, { count: 1, since: now });
  }

  succeeded(key: string): void {
    this.records.delete(key);
  }

  private current(key: string, now: number): { count: number; since: number } | undefined {
    const r = this.records.get(key);
    if (r && now - r.since > this.windowMs) {
      this.records.delete(key);
      return undefined;
    }
    return r;
  }

  // Keys are kept in the order of their first failure, so the ones whose window has passed are at the front.
  private makeRoom(now: number): void {
    let unlocked: string | null = null;
    for (const [key, r] of this.records) {
      if (now - r.since > this.windowMs) {
        this.records.delete(key);
        continue;
      }
      if (this.records.size < this.capacity) return;
      if (r.count < this.limit) {
        unlocked = key;
        break;
      }
    }
    if (this.records.size < this.capacity) return;
    const victim = unlocked ?? this.records.keys().next().value;
    if (victim !== undefined) this.records.delete(victim);
  }
}
