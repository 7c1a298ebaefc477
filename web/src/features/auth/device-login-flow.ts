import type { DevicePollAnswer, DeviceStartAnswer } from '../../../../protocol/src/api';

export const MIN_INTERVAL_MS = 1000;
export const RATE_LIMIT_STEP_MS = 5000;
export const BILLING_FAILURE_LIMIT = 5;
/** Used when the server's answer names no usable lifetime or interval. */
export const DEFAULT_EXPIRES_SEC = 600;
export const DEFAULT_INTERVAL_SEC = 5;

export const abortError = () => new DOMException('aborted', 'AbortError');

export type DeviceLoginResult =
  | { kind: 'approved'; reply: DevicePollAnswer }
  | { kind: 'expired' }
  | { kind: 'denied' }
  | { kind: 'cancelled' }
  | { kind: 'error'; code: string };

export interface DeviceLoginOps {
  start: () => Promise<DeviceStartAnswer>;
  poll: (deviceCode: string, proof: string | null) => Promise<DevicePollAnswer>;
  sleep: (ms: number, signal: AbortSignal) => Promise<void>;
  now: () => number;
}

export interface DeviceLoginOptions {
  signal: AbortSignal;
  getProof?: () => string | null;
  onCode?: (userCode: string, verifyUrl: string, deadline: number) => void;
}

const codeOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function seconds(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback;
}

/** Starts a device sign-in and polls it until it ends one way or another. */
export async function pollDeviceLogin(ops: DeviceLoginOps, options: DeviceLoginOptions): Promise<DeviceLoginResult> {
  const { signal } = options;
  if (signal.aborted) return { kind: 'cancelled' };
  let started: DeviceStartAnswer;
  try {
    started = await ops.start();
  } catch (err) {
    return signal.aborted ? { kind: 'cancelled' } : { kind: 'error', code: codeOf(err) };
  }
  if (signal.aborted) return { kind: 'cancelled' };

  // A missing or unusable lifetime or interval takes the defaults: without
  // them the attempt would never end, or poll without pause.
  const deadline = ops.now() + seconds(started.expiresInSec, DEFAULT_EXPIRES_SEC) * 1000;
  options.onCode?.(started.userCode, started.verifyUrl, deadline);
  let interval = Math.max(MIN_INTERVAL_MS, seconds(started.intervalSec, DEFAULT_INTERVAL_SEC) * 1000);
  let billingFailures = 0;

  for (;;) {
    if (ops.now() >= deadline) return { kind: 'expired' };
    try {
      await ops.sleep(interval, signal);
    } catch {
      return { kind: 'cancelled' };
    }
    if (signal.aborted) return { kind: 'cancelled' };
    let reply: DevicePollAnswer;
    try {
      reply = await ops.poll(started.deviceCode, options.getProof?.() ?? null);
    } catch (err) {
      if (signal.aborted) return { kind: 'cancelled' };
      const code = codeOf(err);
      if (code === 'rate_limited') {
        interval += RATE_LIMIT_STEP_MS;
        continue;
      }
      if (code === 'billing_unavailable') {
        billingFailures += 1;
        if (billingFailures >= BILLING_FAILURE_LIMIT) return { kind: 'error', code };
        continue;
      }
      return { kind: 'error', code };
    }
    if (signal.aborted) return { kind: 'cancelled' };
    billingFailures = 0;
    const status = reply?.status;
    if (status === 'approved') return { kind: 'approved', reply };
    if (status === 'expired' || status === 'not_found') return { kind: 'expired' };
    if (status === 'denied') return { kind: 'denied' };
  }
}

/** A timer that resolves after `ms`, or rejects with an abort error (and clears itself) when the signal aborts. */
export function abortableTimer(ms: number, signal: AbortSignal): Promise<void> {
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise<void>((resolve, reject) => {
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal.addEventListener('abort', onAbort, { once: true });
  });
}

/**
 * The device poll's sleep, woken early by a sign-in proof: `offer` stores a
 * proof and wakes a sleep in progress; `take` answers the stored proof, which
 * stays so every later poll carries it.
 */
export class WakeableSleep {
  private proof: string | null = null;
  private fresh = false;
  private wake: (() => void) | null = null;

  offer(proof: string): void {
    this.proof = proof;
    this.fresh = true;
    const wake = this.wake;
    this.wake = null;
    wake?.();
  }

  take(): string | null {
    this.fresh = false;
    return this.proof;
  }

  sleep = (ms: number, signal: AbortSignal): Promise<void> => {
    if (signal.aborted) return Promise.reject(abortError());
    if (this.fresh) return Promise.resolve();
    const inner = new AbortController();
    const onAbort = () => inner.abort();
    signal.addEventListener('abort', onAbort, { once: true });
    const woken = new Promise<void>((resolve) => {
      this.wake = resolve;
    });
    return Promise.race([abortableTimer(ms, inner.signal), woken]).finally(() => {
      signal.removeEventListener('abort', onAbort);
      this.wake = null;
      inner.abort();
    });
  };
}
